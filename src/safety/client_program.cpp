/*
 * Runs a PostgreSQL client program as a child with a fixed environment and, when a user is given,
 * a private password file. runClientProgram sends stdin to /dev/null, stdout to outputFd or to a
 * pipe it reads, and stderr to a pipe. It can also pass one extra descriptor as number 3. It polls
 * the pipes every 200 ms, stops the child with SIGTERM when the stop flag is set, and always reaps
 * it before returning or raising. loginArguments supplies the connection options that go with it.
 */
#include "safety/client_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <stdexcept>

#include "platform/odbc_connection.h"

namespace crearbd::safety {
namespace {

namespace fs = std::filesystem;

// The limit is checked before each read, so the collected errors can pass it by one read. For
// example, at 60000 bytes a 65536-byte read still goes in, giving 125536.
constexpr std::size_t kMaxErrors = 64 * 1024;

// A descriptor closed on every path.
class Fd {
  public:
    // -1 means no descriptor; reset is harmless when repeated.
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

  private:
    int fd_;
};

// A field of a password file: "\" and ":" are written after a "\".
std::string passFileField(const std::string& value) {
    // For example, user "a:b\c" becomes "a\:b\\c", so the colons that separate the fields stay
    // unambiguous.
    std::string out;
    for (const char c : value) {
        if (c == '\\' || c == ':') out += '\\';
        out += c;
    }
    return out;
}

// The password file of one run: a folder of its own, 0700, made with an unpredictable
// name, holding the file, 0600. Both go when the run ends.
class PasswordFile {
  public:
    explicit PasswordFile(const ServerLogin& login) {
        // The password file is read line by line, so a line break cannot be written into one
        // entry.
        if (login.password.find_first_of("\r\n") != std::string::npos) {
            throw std::runtime_error(
                "La clave del usuario " + login.user +
                " contiene un salto de línea y no se puede entregar a las herramientas de "
                "copia de PostgreSQL.");
        }
        char folder[] = "/tmp/crearbd-clave-XXXXXX";
        if (::mkdtemp(folder) == nullptr) {
            throw std::runtime_error(std::string("No se pudo crear una carpeta temporal para la "
                                                 "copia de seguridad: ") +
                                     std::strerror(errno));
        }
        folder_ = folder;
        file_ = folder_ / "pgpass";
        // The three asterisks match any host, port and database, so this single line serves
        // whatever the arguments name.
        const std::string line =
            "*:*:*:" + passFileField(login.user) + ":" + passFileField(login.password) + "\n";
        // O_EXCL and O_NOFOLLOW make the open fail if the name already exists or is a symbolic
        // link.
        const Fd fd(
            ::open(file_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (fd.get() < 0 ||
            ::write(fd.get(), line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
            // errno is saved before remove, which could overwrite it.
            const std::string why = std::strerror(errno);
            // Needed here because a throwing constructor never runs the destructor.
            remove();
            throw std::runtime_error(
                "No se pudo escribir el fichero temporal de la clave para la copia de "
                "seguridad: " +
                why);
        }
    }
    ~PasswordFile() { remove(); }
    PasswordFile(const PasswordFile&) = delete;
    PasswordFile& operator=(const PasswordFile&) = delete;
    const fs::path& path() const { return file_; }

  private:
    // The error_code overloads never throw. The file goes first so that the folder is empty when
    // it is removed.
    void remove() noexcept {
        std::error_code ec;
        fs::remove(file_, ec);
        fs::remove(folder_, ec);
    }
    fs::path folder_;
    fs::path file_;
};

void waitFor(pid_t pid, int& status) {
    // Retries when a signal interrupts the wait, so the child is always reaped.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace

// The password never appears in the arguments, and --no-password makes the client fail instead of
// prompting.
std::vector<std::string> loginArguments(const ServerLogin& login) {
    return {"--host=" + login.host, "--port=" + login.port, "--username=" + login.user,
            "--no-password"};
}

ProgramResult runClientProgram(const fs::path& program, const std::vector<std::string>& arguments,
                               const ServerLogin& login, int outputFd, int inheritedFd,
                               const std::atomic<bool>* stop) {
    std::optional<PasswordFile> passwords;
    // An empty user leaves passwords unset, and PGPASSFILE points to /dev/null.
    if (!login.user.empty()) passwords.emplace(login);

    // Only these variables reach the child; nothing of the tool's own environment is passed on.
    std::vector<std::string> environment = {"PATH=/usr/bin:/bin", "LC_ALL=C.UTF-8",
                                            "PGAPPNAME=CrearBD", "PGCONNECT_TIMEOUT=30"};
    // Without a password file of its own, a client would read ~/.pgpass.
    environment.push_back("PGPASSFILE=" + (passwords ? passwords->path().string() : "/dev/null"));

    int outPipe[2] = {-1, -1}, errPipe[2] = {-1, -1};
    // The output pipe is made only when no outputFd is given; otherwise its ends stay -1.
    // O_CLOEXEC keeps the pipe ends out of the child except through the dup2 actions.
    if (::pipe2(errPipe, O_CLOEXEC) != 0 || (outputFd < 0 && ::pipe2(outPipe, O_CLOEXEC) != 0)) {
        throw std::runtime_error("No se pudo preparar la ejecución de " + program.string() + ".");
    }
    // From here every descriptor is closed on any exception below.
    Fd errRead(errPipe[0]), errWrite(errPipe[1]), outRead(outPipe[0]), outWrite(outPipe[1]);

    std::vector<std::string> argText{program.string()};
    argText.insert(argText.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv, envp;
    // argv and envp point into argText and environment, which must stay alive until posix_spawn
    // returns.
    for (auto& a : argText) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outputFd >= 0 ? outputFd : outWrite.get(), 1);
    posix_spawn_file_actions_adddup2(&actions, errWrite.get(), 2);
    if (inheritedFd >= 0) posix_spawn_file_actions_adddup2(&actions, inheritedFd, 3);
    // Nothing else of the tool's (its server connections among them) reaches the program.
    posix_spawn_file_actions_addclosefrom_np(&actions, inheritedFd >= 0 ? 4 : 3);
    pid_t pid = -1;
    const int spawned =
        ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write ends must close, or the reads would never see end of file after the child
    // exits.
    errWrite.reset();
    outWrite.reset();
    // posix_spawn returns an error number rather than setting errno; ENOENT means the program file
    // is missing.
    if (spawned != 0) {
        throw std::runtime_error("No se pudo ejecutar " + program.string() + ": " +
                                 (spawned == ENOENT ? std::string("no está instalado")
                                                    : std::string(std::strerror(spawned))) +
                                 ". Instale el paquete postgresql-client.");
    }

    ProgramResult result;
    bool stopped = false;
    for (;;) {
        pollfd fds[2] = {{errRead.get(), POLLIN, 0}, {outRead.get(), POLLIN, 0}};
        // With output going to outputFd, only the error pipe is polled.
        const nfds_t count = outRead.get() >= 0 ? 2 : 1;
        if (errRead.get() < 0 && outRead.get() < 0) break;
        const int ready = ::poll(fds, count, 200);
        // Checked after every poll, so a stop request is acted on within about 200 ms, even while
        // output keeps arriving.
        if (stop && stop->load()) {
            ::kill(pid, SIGTERM);
            stopped = true;
            break;
        }
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) continue;
        for (nfds_t i = 0; i < count; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[65536];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            // End of file or a read error closes that pipe; a closed descriptor is negative, so
            // poll ignores it and the loop ends once both are closed.
            if (n <= 0) {
                (i == 0 ? errRead : outRead).reset();
                continue;
            }
            // Index 1 is the output pipe; index 0 carries the errors.
            if (i == 1) {
                result.output.append(buffer, static_cast<std::size_t>(n));
            } else if (result.errors.size() < kMaxErrors) {
                result.errors.append(buffer, static_cast<std::size_t>(n));
            }
        }
    }
    int status = 0;
    waitFor(pid, status);
    // Raised only after the child was reaped.
    if (stopped) throw std::runtime_error(platform::OdbcConnection::kStoppedText);
    // A child ended by a signal gives -1.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

}  // namespace crearbd::safety
