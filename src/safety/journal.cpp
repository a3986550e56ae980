/*
 * Writes each journal line twice: to the system log and, appended, to a file. lineOf builds the
 * line from an entry, the current local time and the account the kernel reports. write sends the
 * line to syslog first, then prepares and checks the folder and the file and appends the line.
 * Every failure of the file part throws std::runtime_error.
 */
#include "safety/journal.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <stdexcept>

#include "platform/credentials.h"
#include "platform/trusted_files.h"

namespace crearbd::safety {
namespace {

namespace fs = std::filesystem;

// A value as one word of the line: control characters and blanks cannot split it.
std::string word(const std::string& value) {
    // An empty value becomes "-", so every field keeps its place. Bytes at or below space, and
    // DEL, become '?', while bytes above 127 pass, so "mi base" gives "mi?base".
    if (value.empty()) return "-";
    std::string out;
    for (const char c : value) {
        const auto b = static_cast<unsigned char>(c);
        out += (b < 0x21 || b == 0x7f) ? '?' : c;
    }
    return out;
}

std::string accountName(uid_t uid) {
    const passwd* entry = ::getpwuid(uid);
    // An account with no passwd entry is shown by its number.
    return entry ? entry->pw_name : std::to_string(uid);
}

// The account that ran the tool and, when it differs, the one that logged in to the
// machine first (the person behind sudo or su), as the kernel keeps it.
std::string account() {
    std::string text = accountName(::getuid());
    std::ifstream loginUid("/proc/self/loginuid");
    long long login = -1;
    // 4294967295 is -1 read as an unsigned 32-bit value, which is what the file holds when no
    // login was recorded. The session is added only when it names an account other than the real
    // user.
    if (loginUid >> login && login >= 0 && login != 4294967295LL &&
        static_cast<uid_t>(login) != ::getuid()) {
        text += "(sesion:" + accountName(static_cast<uid_t>(login)) + ")";
    }
    return text;
}

std::string now() {
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&t, &local);
    char text[40];
    // Local time with its UTC offset, so each line's moment is unambiguous across clock changes.
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local);
    return text;
}

[[noreturn]] void cannotWrite(const fs::path& file, const std::string& why) {
    throw std::runtime_error("No se puede escribir el registro de acciones " + file.string() +
                             ": " + why +
                             ". Ninguna acción se ejecuta sin registro: ejecute el programa como "
                             "root o nombre otro fichero con el valor FicheroRegistro del fichero "
                             "de credenciales.");
}

// The folder of the journal, made 0750 where missing once the folder above it is trusted.
void prepareFolder(const fs::path& file) {
    const fs::path folder = file.parent_path();
    struct stat st {};
    // Only the journal's own folder is made here, and its parent must already exist and pass the
    // trust check first.
    if (::lstat(folder.c_str(), &st) != 0) {
        if (errno != ENOENT) cannotWrite(file, std::strerror(errno));
        platform::trustedFolder(folder.parent_path(), "carpeta del registro de acciones");
        if (::mkdir(folder.c_str(), 0750) != 0 && errno != EEXIST)
            cannotWrite(file, std::strerror(errno));
        ::chmod(folder.c_str(), 0750);
    }
    platform::trustedFolder(folder, "carpeta del registro de acciones");
}

}  // namespace

std::string Journal::lineOf(const JournalEntry& entry) {
    std::string databases;
    // Databases are joined by commas, so a and b give "a,b"; an empty list becomes "-" through
    // word.
    for (const auto& d : entry.databases) databases += (databases.empty() ? "" : ",") + d;
    std::string line = now() + " cuenta=" + word(account()) + " accion=" + word(entry.action) +
                       " bases=" + word(databases) + " " + word(entry.phase);
    if (!entry.outcome.empty()) line += " resultado=" + word(entry.outcome);
    for (const auto& copy : entry.copies) line += " copia=" + word(copy.string());
    return line;
}

void Journal::write(const JournalEntry& entry) const {
    // The line is built once and sent to both places. The system log gets it before the file is
    // checked, so it is logged there even when the file part throws.
    const std::string line = lineOf(entry);
    ::openlog("CrearBD", LOG_PID, LOG_USER);
    ::syslog(LOG_INFO, "%s", line.c_str());
    ::closelog();

    try {
        prepareFolder(file_);
    } catch (const platform::SettingsError& e) {
        // A trust refusal is turned into the same std::runtime_error as any other failure to
        // write.
        cannotWrite(file_, e.what());
    }
    // O_APPEND puts each line at the end even when other writers are appending, and O_NOFOLLOW
    // refuses a symbolic link at the file's name. A new file starts as 0640 less the umask, which
    // the fchmod below restores.
    const int fd = ::open(file_.c_str(),
                          O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0640);
    if (fd < 0) cannotWrite(file_, std::strerror(errno));
    // Closes the descriptor on every exit, throws included.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        cannotWrite(file_, "no es un fichero normal");
    // Only a file owned by root or by the effective user is written.
    if (st.st_uid != 0 && st.st_uid != ::geteuid())
        cannotWrite(file_, "pertenece a otro usuario (uid " + std::to_string(st.st_uid) + ")");
    if ((st.st_mode & 07777) != 0640) ::fchmod(fd, 0640);
    const std::string text = line + "\n";
    // The whole line goes out in one write call, and a short write counts as a failure.
    if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        cannotWrite(file_, std::strerror(errno));
}

}  // namespace crearbd::safety
