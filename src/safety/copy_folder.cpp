/*
 * Keeps the copy folder and the names of the copies in it. prepare is the only way to get a
 * CopyFolder, so every other member works on a folder that was created or found, passed
 * platform::trustedFolder, and is closed to group and others. fileName and isCopyOf are two sides
 * of one name format: isCopyOf accepts exactly the shape fileName writes, and copiesOf and
 * keepNewest rely on it to pick out one database's copies among any other files. freeSpace and
 * sizeText serve the space check before a copy and its message.
 */
#include "safety/copy_folder.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/credentials.h"
#include "platform/trusted_files.h"

namespace crearbd::safety {
namespace {

namespace fs = std::filesystem;

constexpr const char* kNoun = "carpeta de copias";

[[noreturn]] void refuse(const fs::path& folder, const std::string& why) {
    throw platform::SettingsError("La carpeta de copias " + folder.string() +
                                  " no se puede usar: " + why + ".");
}

// True only for a non-empty text in which every byte passes `test`; the cast to unsigned char
// keeps bytes above 127 from reaching the ctype test as negative values.
bool allOf(std::string_view text, int (*test)(int)) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [test](char c) {
        return test(static_cast<unsigned char>(c)) != 0;
    });
}

// The action part of a name: lowercase ASCII letters and hyphens only.
int isActionChar(int c) { return (c >= 'a' && c <= 'z') || c == '-' ? 1 : 0; }

}  // namespace

CopyFolder CopyFolder::prepare(const fs::path& folder) {
    const fs::path written = folder.lexically_normal();
    std::vector<fs::path> missing;
    fs::path existing = written;
    // Walks up from the folder until lstat finds something, so `missing` lists the absent folders
    // deepest first; any error other than ENOENT stops with a refusal.
    for (;;) {
        struct stat st {};
        if (::lstat(existing.c_str(), &st) == 0) break;
        if (errno != ENOENT) refuse(folder, std::strerror(errno));
        missing.push_back(existing);
        existing = existing.parent_path();
    }
    if (!missing.empty()) {
        // The nearest existing ancestor is checked before anything is made under it.
        platform::trustedFolder(existing, kNoun);
        // Reverse order makes parents before children. For example, for /a/b/c with only /a
        // present, `missing` holds /a/b/c and then /a/b, so /a/b is made 0755 and then /a/b/c is
        // made 0700.
        for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
            const mode_t mode = *it == written ? 0700 : 0755;
            // EEXIST is accepted, so a folder that appeared between the lstat and the mkdir is
            // used, and it gets the mode below as well.
            if (::mkdir(it->c_str(), mode) != 0 && errno != EEXIST) {
                refuse(folder, "no se pudo crear " + it->string() + ": " + std::strerror(errno));
            }
            ::chmod(it->c_str(), mode);  // whatever the umask took away or left
        }
    }
    // Unlike the lstat above, the stat that follows a final symbolic link, so the mode test sees
    // the folder that will actually be written to.
    platform::trustedFolder(written, kNoun);
    struct stat st {};
    if (::stat(written.c_str(), &st) != 0) refuse(folder, std::strerror(errno));
    // A folder that was there already keeps its mode: other accounts must not see into it.
    if ((st.st_mode & 077) != 0) {
        throw platform::SettingsError(
            "La carpeta de copias " + folder.string() +
            " puede ser leída por otros usuarios y no se usa: las copias guardan los datos de "
            "las oficinas. Protéjala con la orden \"chmod 700 " +
            written.string() + "\" o nombre otra carpeta con CarpetaCopias.");
    }
    return CopyFolder(written);
}

std::uintmax_t CopyFolder::freeSpace() const {
    struct statvfs vfs {};
    if (::statvfs(path_.c_str(), &vfs) != 0) refuse(path_, std::strerror(errno));
    // Multiplies the blocks free to unprivileged writers (f_bavail, not f_bfree) by the fragment
    // size, with the product taken in uintmax_t.
    return static_cast<std::uintmax_t>(vfs.f_bavail) * vfs.f_frsize;
}

std::string CopyFolder::fileName(const std::string& database, std::time_t when,
                                 const std::string& action) {
    std::tm local{};
    ::localtime_r(&when, &local);
    // The stamp is 15 characters, so 32 bytes are ample. Two calls in the same local second with
    // the same database and action give the same name.
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    return database + "-" + stamp + "-" + action + ".dump";
}

bool CopyFolder::isCopyOf(const std::string& fileName, const std::string& database) {
    const std::string prefix = database + "-";
    const std::string suffix = ".dump";
    // The shortest accepted name has a one-character action after the 15-character stamp and its
    // hyphen, hence 16 + 1. This also keeps rest[15] and substr(16) below in range.
    if (fileName.size() < prefix.size() + 16 + suffix.size() + 1) return false;
    if (fileName.compare(0, prefix.size(), prefix) != 0) return false;
    if (fileName.compare(fileName.size() - suffix.size(), suffix.size(), suffix) != 0) return false;
    // The digits at fixed places also keep apart databases whose names share a prefix. For
    // database a, the name a-b-<stamp>-x.dump leaves rest starting with "b-", whose first 8
    // characters are not digits.
    const std::string_view rest(fileName.data() + prefix.size(),
                                fileName.size() - prefix.size() - suffix.size());
    // yyyymmdd-hhmmss-action
    return allOf(rest.substr(0, 8), ::isdigit) && rest[8] == '-' &&
           allOf(rest.substr(9, 6), ::isdigit) && rest[15] == '-' &&
           allOf(rest.substr(16), isActionChar);
}

std::vector<fs::path> CopyFolder::copiesOf(const std::string& database) const {
    struct Copy {
        fs::path path;
        struct timespec modified;
    };
    std::vector<Copy> copies;
    // A folder that cannot be listed makes directory_iterator throw
    // std::filesystem::filesystem_error.
    for (const auto& entry : fs::directory_iterator(path_)) {
        if (!isCopyOf(entry.path().filename().string(), database)) continue;
        struct stat st {};
        // lstat rather than stat, so a symbolic link that has a copy's name is never listed, and
        // so is never removed by keepNewest.
        if (::lstat(entry.path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        copies.push_back({entry.path(), st.st_mtim});
    }
    // Sorts newest first by seconds, then by nanoseconds; equal times fall back to the name,
    // larger first, so the order is total and repeatable.
    std::sort(copies.begin(), copies.end(), [](const Copy& a, const Copy& b) {
        if (a.modified.tv_sec != b.modified.tv_sec) return a.modified.tv_sec > b.modified.tv_sec;
        if (a.modified.tv_nsec != b.modified.tv_nsec)
            return a.modified.tv_nsec > b.modified.tv_nsec;
        return a.path.filename() > b.path.filename();
    });
    std::vector<fs::path> out;
    for (const auto& c : copies) out.push_back(c.path);
    return out;
}

std::vector<fs::path> CopyFolder::keepNewest(const std::string& database, int keep,
                                             const fs::path& spared) const {
    std::vector<fs::path> removed;
    const auto copies = copiesOf(database);
    // Everything from index `keep` on is removed, and a negative keep counts as 0. For example,
    // keep 5 with 7 copies removes the two oldest, at indexes 5 and 6.
    for (std::size_t i = static_cast<std::size_t>(std::max(keep, 0)); i < copies.size(); ++i) {
        std::error_code ec;
        // When equivalent reports an error it yields false, so that copy is not spared.
        if (!spared.empty() && fs::equivalent(copies[i], spared, ec)) continue;
        // A copy that cannot be removed is left in place and not reported.
        if (fs::remove(copies[i], ec)) removed.push_back(copies[i]);
    }
    return removed;
}

// Uses decimal units. 1500 bytes gives "1.5 KB (1500 bytes)" and 2500000 gives 2.5 MB. Sizes under
// 1000 bytes still show in KB, so 500 gives 0.5 KB.
std::string sizeText(std::uintmax_t bytes) {
    char text[64];
    const char* unit = "KB";
    double value = static_cast<double>(bytes) / 1e3;
    if (bytes >= 1000000000ULL) {
        unit = "GB";
        value = static_cast<double>(bytes) / 1e9;
    } else if (bytes >= 1000000ULL) {
        unit = "MB";
        value = static_cast<double>(bytes) / 1e6;
    }
    std::snprintf(text, sizeof text, "%.1f %s (%ju bytes)", value, unit, bytes);
    return text;
}

}  // namespace crearbd::safety
