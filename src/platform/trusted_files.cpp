/*
 * Guards the files and folders the tool trusts. trustedFolder walks a folder's path from the root
 * down, checking each folder's owner and write permissions. It does this once as written and again
 * along the resolved path when links change it. checkOwnedFile checks only the owner of the
 * credentials file. readPasswordFile opens the password file once, applies every check to that
 * open descriptor, and only then reads it. Each refusal throws SettingsError through refuse.
 */
#include "platform/trusted_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/credentials.h"

namespace crearbd::platform {
namespace {

namespace fs = std::filesystem;

constexpr off_t kMaxPasswordFile = 4096;

bool ownedByCallerOrRoot(const struct stat& st) {
    // Compares with the effective user id, the identity whose rights the program acts with.
    return st.st_uid == 0 || st.st_uid == ::geteuid();
}

[[noreturn]] void refuse(const std::string& text) { throw SettingsError(text); }

// Why a file could not be reached, in Spanish for the usual causes.
std::string reason(int error) {
    switch (error) {
        case ENOENT:
            return "no existe";
        case EACCES:
            return "no hay permiso para leerlo";
        case ENOTDIR:
            return "una parte de la ruta no es una carpeta";
        default:
            return std::strerror(error);
    }
}

// One folder of the path, looked at without following it when it is a link.
void checkFolder(const fs::path& folder, const fs::path& named, bool isTheFolder,
                 const std::string& use) {
    struct stat st {};
    // lstat, so a link is judged by its own owner rather than by its target.
    if (::lstat(folder.c_str(), &st) != 0) {
        refuse("La carpeta de " + use + " " + named.string() +
               " no se puede usar: " + folder.string() + ": " + reason(errno) + ".");
    }
    const std::string where = isTheFolder ? "La carpeta de " + use + " " + named.string()
                                          : "La carpeta " + folder.string() +
                                                ", que contiene la carpeta de " + use + " " +
                                                named.string() + ",";
    if (!ownedByCallerOrRoot(st)) {
        refuse(where + " pertenece a otro usuario (uid " + std::to_string(st.st_uid) +
               ") y no se usa: debe pertenecer a root o a quien ejecuta el programa.");
    }
    if (S_ISLNK(st.st_mode)) return;  // what it leads to is checked on its own path
    if (!S_ISDIR(st.st_mode)) refuse(where + " no es una carpeta.");
    const bool othersWrite = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    // Sticky and root-owned: others may write there, but only an entry's owner can rename or
    // remove it.
    const bool stickyOfRoot = (st.st_mode & S_ISVTX) != 0 && st.st_uid == 0;
    // The folder itself is refused whenever group or others may write it. An ancestor is refused
    // only when it is not also sticky and root's.
    if (othersWrite && (isTheFolder || !stickyOfRoot)) {
        refuse(where +
               " puede ser modificada por otros usuarios y no se usa. Protéjala con "
               "la orden \"chmod go-w " +
               folder.string() + "\" y vuelva a intentarlo.");
    }
}

// The folder and each one above it, from the root down.
void checkPath(const fs::path& folder, const fs::path& named, const std::string& use) {
    std::vector<fs::path> chain;
    // The parent of the root is the root itself, so the loop breaks there explicitly; a relative
    // path instead ends when its parent becomes empty.
    for (fs::path p = folder; !p.empty(); p = p.parent_path()) {
        chain.push_back(p);
        if (p == p.root_path()) break;
    }
    // Checked from the top down: for /var/tmp/x the order is /, /var, /var/tmp, then /var/tmp/x,
    // so the first fault reported is the highest one.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        checkFolder(*it, named, *it == folder, use);
    }
}

}  // namespace

fs::path trustedFolder(const fs::path& folder, const std::string& use) {
    // Lexical normalization removes . and .. segments before the walk, so the folders walked are
    // those the normalized path names.
    const fs::path written = folder.lexically_normal();
    checkPath(written, folder, use);
    std::error_code ec;
    // canonical resolves every link and fails on a missing folder, which is reported with the
    // system's message.
    const fs::path real = fs::canonical(written, ec);
    if (ec) {
        refuse("La carpeta de " + use + " " + folder.string() +
               " no se puede usar: " + ec.message() + ".");
    }
    // When links changed the path, the folders they lead to are walked too, so a link cannot lead
    // into a folder that fails the checks.
    if (real != written) checkPath(real, folder, use);
    // The folder is returned as the caller gave it, neither normalized nor resolved.
    return folder;
}

void checkOwnedFile(const std::string& path) {
    struct stat st {};
    // stat follows links, so the owner checked is that of the file the path leads to.
    if (::stat(path.c_str(), &st) != 0) return;  // a missing file is told when a value is needed
    if (!ownedByCallerOrRoot(st)) {
        refuse("El fichero de credenciales " + path + " pertenece a otro usuario (uid " +
               std::to_string(st.st_uid) +
               ") y no se usa: debe pertenecer a root o a quien ejecuta el programa.");
    }
}

std::string readPasswordFile(const std::string& path) {
    const std::string name = "El fichero de la clave " + path;
    // O_NONBLOCK: opening a FIFO with no writer, or a device, returns at once.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        refuse("No se puede leer el fichero de la clave " + path + ": " + reason(errno) + ".");
    // Closes the descriptor on every exit, including each refusal thrown below.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    // All checks use fstat on the open descriptor, so they apply to the very file that is read.
    if (::fstat(fd, &st) != 0) refuse("No se puede leer el fichero de la clave " + path + ".");
    if (!S_ISREG(st.st_mode)) refuse(name + " no es un fichero normal.");
    if (!ownedByCallerOrRoot(st)) {
        refuse(name + " pertenece a otro usuario (uid " + std::to_string(st.st_uid) +
               ") y no se usa.");
    }
    // Any permission bit for group or others refuses the file, even read-only access; modes 0600
    // and 0400 pass.
    if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        refuse(name +
               " puede ser leído o modificado por otros usuarios y no se usa. Protéjalo "
               "con la orden \"chmod 600 " +
               path + "\" y vuelva a intentarlo.");
    }
    if (st.st_size > kMaxPasswordFile) refuse(name + " es demasiado grande (más de 4 KiB).");
    // One byte more than the limit is read, so a file that grew past 4 KiB after fstat is still
    // caught below.
    std::string content(static_cast<std::size_t>(kMaxPasswordFile) + 1, '\0');
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = ::read(fd, content.data() + done, content.size() - done);
        // A read interrupted by a signal is retried rather than treated as a failure.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) refuse("No se puede leer el fichero de la clave " + path + ".");
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    if (done > static_cast<std::size_t>(kMaxPasswordFile)) {
        refuse(name + " es demasiado grande (más de 4 KiB).");
    }
    content.resize(done);
    // Only the first line counts; with no newline, find gives npos and substr keeps the whole
    // content.
    std::string line = content.substr(0, content.find('\n'));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A file whose first line is empty is refused even when later lines hold text.
    if (line.empty()) refuse(name + " no contiene ninguna clave en su primera línea.");
    return line;
}

fs::path defaultBulkFolder(const fs::path& executableFolder) {
    std::error_code ec;
    // On an error such as a missing folder, equivalent sets ec and returns false, so the
    // executable's folder is used.
    if (fs::equivalent(executableFolder, "/usr/sbin", ec)) return kInstalledBulkFolder;
    return executableFolder;
}

}  // namespace crearbd::platform
