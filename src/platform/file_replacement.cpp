/*
 * Replaces a file by writing a fresh temporary beside it, giving it its mode, syncing it, renaming
 * it over the path and syncing the folder. Every failure before the rename unlinks the temporary
 * and returns errno as a generic error_code.
 */
#include "platform/file_replacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <random>

namespace crearbd::platform {
namespace {

// A file of a fresh name beside `path`, opened for writing. O_EXCL makes sure it is new:
// nothing planted there beforehand is opened.
int createBeside(const std::string& path, std::string& temporary) {
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[24];
        // Each candidate is the path plus a dot and sixteen hex digits of one 64-bit draw.
        std::snprintf(suffix, sizeof suffix, ".%016llx", static_cast<unsigned long long>(random()));
        temporary = path + suffix;
        const int fd =
            ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        // Only a name clash retries; any other open failure returns -1 with errno set, and after
        // 100 clashes -1 is returned with errno left at EEXIST.
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

bool writeAll(int fd, std::string_view content) {
    for (std::size_t done = 0; done < content.size();) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::error_code replaceFileContent(const std::string& path, std::string_view content,
                                   ReplacementMode mode) {
    std::string temporary;
    const int fd = createBeside(path, temporary);
    if (fd < 0) return {errno, std::generic_category()};
    // The new file takes its owner and mode before it holds anything.
    bool ok = true;
    struct stat old {};
    // Owner and permission bits are copied only from a regular file; lstat does not follow a link,
    // so a link, a FIFO or a missing file gets 0644 instead.
    if (mode == ReplacementMode::kAsTheOldFile && ::lstat(path.c_str(), &old) == 0 &&
        S_ISREG(old.st_mode)) {
        ok = ::fchown(fd, old.st_uid, old.st_gid) == 0 && ::fchmod(fd, old.st_mode & 07777) == 0;
    } else if (mode != ReplacementMode::kReadableLessUmask) {
        ok = ::fchmod(fd, 0644) == 0;
    }
    ok = ok && writeAll(fd, content) && ::fsync(fd) == 0;
    // errno is taken before close, so a failed write or fsync is reported rather than what close
    // leaves.
    int error = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && ::rename(temporary.c_str(), path.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        return {error, std::generic_category()};
    }
    // The rename itself reaches the disk with the folder.
    const std::string folder = std::filesystem::path(path).parent_path().string();
    const int dir =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

}  // namespace crearbd::platform
