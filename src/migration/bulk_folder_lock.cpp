#include "migration/bulk_folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace crearbd::migration {
namespace {

std::filesystem::path lockFile(const std::filesystem::path& folder) {
    return folder / "crearbd-carga.lock";
}

// The lock file, private; a link planted in its place is refused rather than followed. The
// descriptor is not passed on to the programs the tool starts, which would keep the lock.
int openLockFile(const std::filesystem::path& file) {
    int fd;
    do {
        fd = ::open(file.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

bool lockNow(int fd) {
    int result;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

}  // namespace

BulkFolderLock BulkFolderLock::take(const std::filesystem::path& folder) {
    const auto file = lockFile(folder);
    const int fd = openLockFile(file);
    if (fd < 0) {
        throw std::runtime_error("No se pudo abrir el fichero \"" + file.string() +
                                 "\": " + std::strerror(errno) + ".");
    }
    // A clean-up holds the lock only for as long as it takes to remove a few files.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!lockNow(fd)) {
        if (std::chrono::steady_clock::now() >= until) {
            ::close(fd);
            return BulkFolderLock(-1);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return BulkFolderLock(fd);
}

BulkFolderLock BulkFolderLock::tryTake(const std::filesystem::path& folder) {
    const int fd = openLockFile(lockFile(folder));
    if (fd < 0) return BulkFolderLock(-1);
    if (lockNow(fd)) return BulkFolderLock(fd);
    ::close(fd);
    return BulkFolderLock(-1);
}

BulkFolderLock::BulkFolderLock(BulkFolderLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

BulkFolderLock::~BulkFolderLock() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace crearbd::migration
