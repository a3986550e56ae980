/*
 * Makes and checks database copies with pg_dump and pg_restore, and restores them. copy writes
 * pg_dump's output into a PartialFile and flushes it. It then has list read the file back through
 * pg_restore --list, and only if the archive names the expected database does it link the file
 * under its final name; any throw before that lets PartialFile's destructor leave nothing.
 * readArchive and restore hand an already open archive to pg_restore as descriptor 3. Every
 * program run goes through runClientProgram with the same stop flag, so a requested stop ends
 * whichever program is running.
 */
#include "safety/database_copier.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <thread>

namespace crearbd::safety {
namespace {

namespace fs = std::filesystem;

// A program's error output on one line, for a message.
std::string oneLine(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    for (char& c : text) {
        if (c == '\n') c = ' ';
    }
    return text;
}

// Returns what follows the first `key` in the line with trailing carriage returns and spaces cut,
// or an empty string when the key is absent. For example, "; dbname: ventas\r" gives "ventas".
std::string afterPrefix(const std::string& line, const std::string& key) {
    const auto at = line.find(key);
    if (at == std::string::npos) return {};
    std::string value = line.substr(at + key.size());
    while (!value.empty() && (value.back() == '\r' || value.back() == ' ')) value.pop_back();
    return value;
}

// The copy while it is written and checked: a file of the folder without a name (O_TMPFILE),
// so that a run killed half-way leaves nothing of the database behind; where the file system
// has no such files, a hidden name removed on every path but the one that keeps it.
class PartialFile {
  public:
    PartialFile(const fs::path& folder, const std::string& hiddenName) {
        // Where O_TMPFILE works, the file has no name at all and disappears on close unless keepAs
        // links it.
        fd_ = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        // Only errors that mean the file system lacks O_TMPFILE fall back to a hidden name. Any
        // other error leaves fd_ negative, with errno set for the caller's message.
        if (fd_ < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
            path_ = folder / hiddenName;
            // O_EXCL and O_NOFOLLOW make the open fail rather than reuse an existing file or
            // follow a link at the hidden name.
            fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        }
    }
    ~PartialFile() {
        if (fd_ >= 0) ::close(fd_);
        // Runs on every exit from copy, a throw included, so a failed copy's hidden name is
        // removed.
        if (!kept_ && !path_.empty()) ::unlink(path_.c_str());
    }
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;
    int fd() const { return fd_; }
    // Gives the file `name`, never replacing a file that has it.
    bool keepAs(const fs::path& name) {
        if (path_.empty()) {
            // An unnamed file gets a name through its /proc entry, and AT_SYMLINK_FOLLOW makes
            // linkat link the file that entry points at. Both linkat and link fail with EEXIST on
            // a name that is taken, which is what keeps a copy from replacing a file.
            const std::string self = "/proc/self/fd/" + std::to_string(fd_);
            kept_ =
                ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
        } else if (::link(path_.c_str(), name.c_str()) == 0) {
            ::unlink(path_.c_str());
            kept_ = true;
        }
        return kept_;
    }

  private:
    fs::path path_;
    int fd_ = -1;
    bool kept_ = false;
};

}  // namespace

fs::path DatabaseCopier::copy(const CopyFolder& folder, const ServerLogin& login,
                              const std::string& database, std::uintmax_t databaseSize,
                              const std::string& action) const {
    const std::string failed = "No se pudo hacer la copia de seguridad de la base de datos " +
                               database + " en la carpeta " + folder.path().string() + ": ";
    const std::string nothingDone = " No se ha cambiado nada.";
    const std::uintmax_t available = folder.freeSpace();
    // Compares the database's size on the server with the free space, before anything is written.
    if (databaseSize > available) {
        throw std::runtime_error(failed + "no hay sitio. La base de datos ocupa " +
                                 sizeText(databaseSize) + " y en la carpeta quedan " +
                                 sizeText(available) + " libres." + nothingDone);
    }
    // One copy per database and second: a second one waits for the next second.
    fs::path target;
    // Attempts 0 and 1 each wait a second for the clock to move on, and a name still taken at
    // attempt 2 is refused, so at most about two seconds are spent. symlink_status counts a
    // dangling link as taken.
    for (int attempt = 0;; ++attempt) {
        target = folder.path() / CopyFolder::fileName(database, std::time(nullptr), action);
        std::error_code ec;
        if (!fs::exists(fs::symlink_status(target, ec))) break;
        if (attempt == 2)
            throw std::runtime_error(failed + "ya existe " + target.string() + "." + nothingDone);
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    }
    PartialFile partial(folder.path(), "." + target.filename().string() + ".parcial");
    if (partial.fd() < 0) {
        throw std::runtime_error(failed + "no se puede escribir en ella (" + std::strerror(errno) +
                                 ")." + nothingDone);
    }
    std::vector<std::string> arguments{"--format=custom"};
    for (auto& a : loginArguments(login)) arguments.push_back(std::move(a));
    arguments.push_back("--dbname=" + database);
    ProgramResult dumped;
    try {
        dumped = runClientProgram(programs_.pgDump, arguments, login, partial.fd(), -1, stop_);
    } catch (const std::runtime_error& e) {
        // On a stop, the exception is rethrown as it came, with the tool's stop text, rather than
        // wrapped in the copy's failure text.
        if (stop_ && stop_->load()) throw;
        throw std::runtime_error(failed + e.what() + nothingDone);
    }
    if (dumped.status != 0) {
        throw std::runtime_error(failed + "pg_dump terminó con error: " + oneLine(dumped.errors) +
                                 "." + nothingDone);
    }
    // The file is flushed before it is checked and named.
    if (::fsync(partial.fd()) != 0) {
        throw std::runtime_error(failed + "no se pudo terminar de escribir (" +
                                 std::strerror(errno) + ")." + nothingDone);
    }
    // The unnamed file is handed over as descriptor 3. The message names the target, so it shows
    // the path the copy would have had.
    const ArchiveInfo info = list("/dev/fd/3", partial.fd(), target.string());
    // The comparison is exact, so an archive that names no database, or another one, is refused.
    if (info.database != database) {
        throw std::runtime_error(failed + "pg_restore no la lee como una copia de " + database +
                                 "." + nothingDone);
    }
    if (!partial.keepAs(target)) {
        throw std::runtime_error(failed + "no se pudo darle el nombre " + target.string() + " (" +
                                 std::strerror(errno) + ")." + nothingDone);
    }
    return target;
}

ArchiveInfo DatabaseCopier::list(const std::string& archive, int inheritedFd,
                                 const std::string& shownName) const {
    const ProgramResult listed = runClientProgram(programs_.pgRestore, {"--list", archive},
                                                  ServerLogin{}, -1, inheritedFd, stop_);
    if (listed.status != 0) {
        throw std::runtime_error(
            "El fichero " + shownName +
            " no es una copia que pg_restore pueda leer: " + oneLine(listed.errors) + ".");
    }
    ArchiveInfo info;
    std::size_t start = 0;
    // Walks the output line by line, and a last line without a newline is still read. Only lines
    // beginning with ';' form the archive's head, and the first match of each key wins.
    while (start < listed.output.size()) {
        const std::size_t end = listed.output.find('\n', start);
        const std::string line = listed.output.substr(start, end - start);
        start = end == std::string::npos ? listed.output.size() : end + 1;
        if (line.empty() || line.front() != ';') continue;
        if (info.database.empty()) info.database = afterPrefix(line, "dbname: ");
        if (info.created.empty()) info.created = afterPrefix(line, "Archive created at ");
    }
    return info;
}

ArchiveInfo DatabaseCopier::readArchive(int archiveFd, const std::string& shownName) const {
    return list("/dev/fd/3", archiveFd, shownName);
}

void DatabaseCopier::restore(const ServerLogin& login, const std::string& database, int archiveFd,
                             const std::string& shownName) const {
    // --exit-on-error together with --single-transaction makes the first error roll back
    // everything, so a failure leaves the database unchanged. --if-exists keeps --clean from
    // failing on objects the database lacks.
    std::vector<std::string> arguments{"--clean", "--if-exists", "--single-transaction",
                                       "--exit-on-error"};
    for (auto& a : loginArguments(login)) arguments.push_back(std::move(a));
    arguments.push_back("--dbname=" + database);
    // The archive path comes last, as pg_restore's input, and it names the descriptor passed as 3.
    arguments.push_back("/dev/fd/3");
    const ProgramResult restored =
        runClientProgram(programs_.pgRestore, arguments, login, -1, archiveFd, stop_);
    if (restored.status != 0) {
        throw std::runtime_error("No se pudo restaurar la copia " + shownName +
                                 " en la base de datos " + database +
                                 ", que queda como estaba: " + oneLine(restored.errors) + ".");
    }
}

}  // namespace crearbd::safety
