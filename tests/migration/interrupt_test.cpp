// The program's process: a request to end it (SIGTERM, SIGINT, SIGHUP) during a migration of
// the text mode rolls the migration back, removes its bulk files of customer data and ends
// it with status 1; its memory, which holds passwords, can be neither read by its account
// nor dumped. The real program of this build, on the test server.

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "migration_support.h"
#include "support/spawn_vectors.h"

extern char** environ;

using namespace crearbd;
using namespace crearbd::test;
namespace fs = std::filesystem;

namespace {

void writePrivate(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
}

struct Program {
    pid_t pid = -1;
    int err = -1;  // the program's standard error
};

// The program's text mode: `migrar FILE --si`, with the run's credentials and its bulk
// files in `bulk`, standard error to a pipe.
Program startMigration(const fs::path& work, const fs::path& file, const fs::path& bulk) {
    std::ifstream in(testCredentials().path(), std::ios::binary);
    std::string credentials((std::istreambuf_iterator<char>(in)), {});
    credentials += "\nCarpetaCarga=" + bulk.string() + "\n";
    writePrivate(work / "credenciales.conf", credentials);
    writePrivate(work / "clave", superuserPassword() + "\n");

    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        if (std::string(*e).rfind("CREARBD_CREDENCIALES=", 0) != 0) env.emplace_back(*e);
    }
    env.push_back("CREARBD_CREDENCIALES=" + (work / "credenciales.conf").string());
    const SpawnVectors vectors({CREARBD_PROGRAM, "migrar", file.string(), "--si",
                                "--clave-fichero=" + (work / "clave").string()},
                               std::move(env));

    int errPipe[2];
    EXPECT_EQ(pipe2(errPipe, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    posix_spawn_file_actions_addchdir_np(&actions, work.c_str());
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    Program run;
    EXPECT_EQ(posix_spawn(&run.pid, vectors.program(), &actions, &attributes, vectors.argv(),
                          vectors.envp()),
              0);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(errPipe[1]);
    run.err = errPipe[0];
    return run;
}

// Waits for the program to end; returns its exit status (-1 when a signal ended it) and
// what it wrote to standard error.
std::pair<int, std::string> finish(const Program& run) {
    std::string err;
    char buffer[4096];
    for (ssize_t n; (n = ::read(run.err, buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        err.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(run.err);
    int status = 0;
    waitpid(run.pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, err};
}

bool hasBulkFile(const fs::path& folder) {
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() == ".txt") return true;
    }
    return false;
}

TEST(Interrupt, EachSignalRollsTheMigrationBackRemovesItsFilesAndEndsWithStatus1) {
    SourceFolder folder;
    const fs::path file = folder.path("c", "Corsal.mdb");
    // Large enough that the migration is still reading when the signal comes.
    tarvo::writeGeneratedCorsal(file, tarvo::CorsalVolumes::hundredThousand(),
                                testCredentials().require("ClaveCorsalMdb"));
    ScratchFolder work("interrupcion");
    // Beside this program, where the server can read (as the tests' other bulk files).
    const fs::path bulk = bulkFolder() / "carga-interrupcion";
    fs::remove_all(bulk);
    fs::create_directory(bulk);

    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        recreateDatabase("Corsal");
        const Snapshot before = snapshot("Corsal");
        const Program run = startMigration(work.path(), file, bulk);
        // The first bulk file shows that the migration has begun to change the server.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (!hasBulkFile(bulk) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_TRUE(hasBulkFile(bulk)) << "la migración no empezó a tiempo";
        ::kill(run.pid, signal);
        const auto [status, err] = finish(run);
        EXPECT_EQ(status, 1) << err;
        EXPECT_NE(err.find("Error migrando la tabla "), std::string::npos) << err;
        EXPECT_NE(err.find("La acción se interrumpió"), std::string::npos) << err;
        EXPECT_FALSE(hasBulkFile(bulk));
        EXPECT_EQ(snapshot("Corsal"), before);
    }
}

// The program's memory holds passwords: no other process of its account may trace it or
// read it (the kernel then gives its /proc files to root), and it writes no core file. Seen
// while it waits for the password on its terminal, run as an account without privileges.
TEST(ProcessMemory, TheProgramCannotBeReadByItsAccountAndWritesNoCoreFile) {
    constexpr uid_t kNobody = 65534;
    int terminal = -1;
    const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(126);
        execl(CREARBD_PROGRAM, CREARBD_PROGRAM, "crear-usuario", static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string shown;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (shown.find("Escriba la clave") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        pollfd ready{terminal, POLLIN, 0};
        if (::poll(&ready, 1, 100) <= 0) continue;
        char buffer[256];
        const ssize_t n = ::read(terminal, buffer, sizeof buffer);
        if (n <= 0) break;
        shown.append(buffer, static_cast<std::size_t>(n));
    }
    EXPECT_NE(shown.find("Escriba la clave"), std::string::npos) << shown;

    const std::string proc = "/proc/" + std::to_string(pid);
    struct stat status {};
    ASSERT_EQ(::stat((proc + "/status").c_str(), &status), 0);
    std::ifstream statusFile(proc + "/status");
    const std::string statusText((std::istreambuf_iterator<char>(statusFile)), {});
    EXPECT_NE(statusText.find("Uid:\t65534"), std::string::npos) << statusText;
    EXPECT_EQ(status.st_uid, 0u) << "el proceso se puede volcar: sus ficheros de /proc son suyos";
    std::ifstream limits(proc + "/limits");
    std::string line, coreLimit;
    while (std::getline(limits, line)) {
        if (line.rfind("Max core file size", 0) == 0) coreLimit = line;
    }
    std::istringstream fields(coreLimit.substr(std::string("Max core file size").size()));
    std::string soft, hard;
    fields >> soft >> hard;
    EXPECT_EQ(soft, "0") << coreLimit;
    EXPECT_EQ(hard, "0") << coreLimit;

    ::kill(pid, SIGTERM);
    int exitStatus = 0;
    ::waitpid(pid, &exitStatus, 0);
    ::close(terminal);
    EXPECT_TRUE(WIFEXITED(exitStatus) && WEXITSTATUS(exitStatus) == 1) << exitStatus;
}

}  // namespace
