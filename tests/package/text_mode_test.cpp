// The packaged program's text mode, run from the package extracted by build_package.sh,
// against the test server: every action, with no display and no terminal, its output,
// its exit status and what reached the server.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "migration/migration_plan.h"
#include "migration/migration_support.h"
#include "odbc/data_source_setup.h"
#include "provision/database_creator.h"
#include "support/pg_test.h"
#include "support/schema_expectations.h"
#include "support/spawn_vectors.h"
#include "support/test_files.h"
#include "support/text_case.h"

// Declared here because environmentFor copies this process's own environment from it as the base
// for every program it starts.
extern char** environ;

using namespace crearbd;
using namespace crearbd::test;
namespace fs = std::filesystem;

namespace {

// The exact text the program prints for a wrong superuser password; tests compare whole stderr
// lines against it, once per stage that reports it.
const char* const kWrongPassword =
    "La clave del usuario postgres es incorrecta. Vuelva a escribir la misma.";
// The confirmation migrar asks before emptying the target database, including its embedded newline
// and leading space; tests expect it followed by " [s/N] s (--si)" when --si answers it.
const char* const kMigrationQuestion =
    "Con esta operación perderá toda la información que contiene actualmente la base de "
    "datos.\n ¿Desea continuar de todas formas?";

// Where build_package.sh extracted the package.
fs::path scratch() {
    // The port picks a separate extraction folder per test server; unset or empty falls back to
    // 5432, so CREARBD_TEST_PORT=5433 gives /var/tmp/crearbd-paquete-prueba-5433.
    const char* port = std::getenv("CREARBD_TEST_PORT");
    return fs::path("/var/tmp") /
           ("crearbd-paquete-prueba-" + std::string(port && *port ? port : "5432"));
}
fs::path program() { return scratch() / "root/usr/sbin/CrearBD"; }
fs::path bulkFolderOfPackage() { return scratch() / "root/var/lib/crearbd/carga"; }

// Removes any old file first, since O_EXCL makes open fail on an existing one; the new file gets
// mode 0600 so only the owner can read the passwords it holds. The single write must write every
// byte: a short write fails the test rather than being retried. The ASSERTs return from this void
// function on failure.
void writePrivate(const fs::path& file, const std::string& bytes) {
    fs::remove(file);
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0) << file;
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

// The result of one run: status stays -1 when the program could not be started; otherwise the exit
// code, or 128 plus the signal number for a killed child (SIGKILL, 9, gives 137).
struct Outcome {
    int status = -1;
    std::string out, err;
};

// Lets gtest failure messages show the status, stdout and stderr of a run in one block.
std::ostream& operator<<(std::ostream& os, const Outcome& r) {
    return os << "estado " << r.status << "\n--- salida:\n" << r.out << "--- errores:\n" << r.err;
}

// An empty part is found in any text, so a Case with an empty expected string places no demand on
// that stream.
bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class TextModeTest : public ::testing::Test {
  protected:
    // Runs before each test: the package must already be extracted, the work folder is emptied and
    // recreated, and the three private files are rewritten. Every run depends on the credentials
    // file, since environmentFor points CREARBD_CREDENCIALES at it.
    void SetUp() override {
        ASSERT_TRUE(fs::exists(program())) << program() << ": el paquete no se extrajo";
        work_ = scratch() / "trabajo";
        fs::remove_all(work_);
        fs::create_directories(work_);
        // The run's credentials, with the bulk-load folder of the package.
        std::ifstream in(testCredentials().path(), std::ios::binary);
        // Reads the whole credentials file as bytes, without line translation.
        std::string credentials((std::istreambuf_iterator<char>(in)), {});
        // The leading newline keeps CarpetaCarga on a line of its own even when the file has no
        // trailing newline.
        credentials += "\nCarpetaCarga=" + bulkFolderOfPackage().string() + "\n";
        writePrivate(scratch() / "credenciales.conf", credentials);
        // The right superuser password and a wrong one, each ending in a newline as a password
        // file would.
        writePrivate(scratch() / "clave", superuserPassword() + "\n");
        writePrivate(scratch() / "clave-mala", "no-es-la-clave\n");
    }

    std::string passwordOption() const {
        return "--clave-fichero=" + (scratch() / "clave").string();
    }

    // The extracted program and `arguments`.
    static std::vector<std::string> commandLine(const std::vector<std::string>& arguments) {
        // The program path becomes argv[0], followed by the arguments in order.
        std::vector<std::string> line{program().string()};
        line.insert(line.end(), arguments.begin(), arguments.end());
        return line;
    }

    // Runs the extracted program in `work_`, in a session of its own (no controlling
    // terminal), with standard input empty, no display and no Qt platform chosen, unless
    // `env` says otherwise (an empty value removes the variable).
    Outcome run(const std::vector<std::string>& arguments,
                const std::map<std::string, std::string>& env = {}) const {
        // Holds the argv and envp arrays posix_spawn needs, built from the command line and the
        // filtered environment.
        const SpawnVectors vectors(commandLine(arguments), environmentFor(env));

        // Both pipes are close-on-exec so the parent's ends do not reach the child; dup2 onto
        // descriptors 1 and 2 gives the child copies without that flag.
        int outPipe[2], errPipe[2];
        EXPECT_EQ(pipe2(outPipe, O_CLOEXEC), 0);
        EXPECT_EQ(pipe2(errPipe, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Standard input comes from /dev/null, so any read by the program sees end of file at
        // once; this is how the no-terminal answers are forced.
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
        posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
        // The child starts in work_, so files it writes there (CreaDB2.txt, sql.txt) can be read
        // back through workFile.
        posix_spawn_file_actions_addchdir_np(&actions, work_.c_str());
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        // A new session leaves the child without a controlling terminal, so it cannot fall back to
        // asking on one.
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
        pid_t pid = -1;
        const int spawned = posix_spawn(&pid, vectors.program(), &actions, &attributes,
                                        vectors.argv(), vectors.envp());
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        ::close(outPipe[1]);
        ::close(errPipe[1]);
        Outcome r;
        // On a failed spawn both read ends are closed and the Outcome returns with status -1.
        if (spawned != 0) {
            ::close(outPipe[0]);
            ::close(errPipe[0]);
            ADD_FAILURE() << "no arranca " << vectors.program();
            return r;
        }
        // Both pipes are polled together so that a child writing a lot to one stream never blocks
        // on a full pipe while the other is being read.
        pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
        std::string* sinks[2] = {&r.out, &r.err};
        int open = 2;
        while (open > 0) {
            // A timeout of -1 waits without limit; a poll error ends the collection early.
            if (poll(fds, 2, -1) < 0) break;
            for (int i = 0; i < 2; ++i) {
                // A closed stream has fd -1, which poll ignores; revents is nonzero on data and
                // also on hang-up, when read then returns 0.
                if (fds[i].fd < 0 || fds[i].revents == 0) continue;
                char buffer[4096];
                // A return of 0 (end of file) or an error closes that stream and lowers the count
                // of open ones.
                const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
                if (n > 0) {
                    sinks[i]->append(buffer, static_cast<std::size_t>(n));
                } else {
                    ::close(fds[i].fd);
                    fds[i].fd = -1;
                    --open;
                }
            }
        }
        int status = 0;
        // Reaped only after both streams reached end of file.
        waitpid(pid, &status, 0);
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return r;
    }

    // The test's environment without a display or a Qt platform, with the package's
    // credentials, changed by `env` (an empty value removes the variable).
    static std::vector<std::string> environmentFor(const std::map<std::string, std::string>& env) {
        // Keyed by name, so the result is sorted and each variable appears once.
        std::map<std::string, std::string> vars;
        for (char** e = environ; *e; ++e) {
            const std::string kv = *e;
            // Splits at the first '=', so values that contain '=' stay whole; entries with no '='
            // are dropped.
            const auto eq = kv.find('=');
            if (eq != std::string::npos) vars[kv.substr(0, eq)] = kv.substr(eq + 1);
        }
        // Without these three no window system can be chosen, unless env puts them back.
        vars.erase("QT_QPA_PLATFORM");
        vars.erase("DISPLAY");
        vars.erase("WAYLAND_DISPLAY");
        // Always the credentials written in SetUp (or rewritten by a test), unless env overrides
        // it.
        vars["CREARBD_CREDENCIALES"] = (scratch() / "credenciales.conf").string();
        // Applied last, so env wins: {{"QT_QPA_PLATFORM", "xcb"}} sets it again, and a pair with
        // an empty value such as {{"DISPLAY", ""}} removes the variable.
        for (const auto& [k, v] : env) {
            if (v.empty()) {
                vars.erase(k);
            } else {
                vars[k] = v;
            }
        }
        std::vector<std::string> out;
        for (const auto& [k, v] : vars) out.push_back(k + "=" + v);
        return out;
    }

    // Runs the program on a pseudo-terminal of its own, 100 columns wide, as a user at a
    // terminal would: each time the screen shows the next prompt of `dialogue` (after what
    // was answered before), its answer is typed. Returns everything the terminal showed.
    Outcome runOnTerminal(const std::vector<std::string>& arguments,
                          const std::vector<std::pair<std::string, std::string>>& dialogue) const {
        // Same environment as run, with nothing changed.
        const SpawnVectors vectors(commandLine(arguments), environmentFor({}));
        winsize size{};
        size.ws_row = 24;
        size.ws_col = 100;
        int master = -1;
        // forkpty starts the child in a new session with the terminal's slave side as its
        // controlling terminal and its standard input, output and error.
        const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
        // In the child only chdir and execve are attempted; any failure ends it with _exit(127),
        // which skips the exit handlers and test state copied from the parent.
        if (pid == 0) {
            if (chdir(work_.c_str()) == 0)
                execve(vectors.program(), vectors.argv(), vectors.envp());
            _exit(127);
        }
        Outcome r;
        // Fork failed: nothing to read or wait for.
        if (pid < 0) {
            ADD_FAILURE() << "forkpty";
            return r;
        }
        // next is the index of the prompt still awaited; seen is the offset in the screen text
        // just past the last prompt answered, so a later prompt is searched for only in what came
        // after the previous answer.
        std::size_t next = 0, seen = 0;
        for (;;) {
            pollfd fd{master, POLLIN, 0};
            // Two minutes with no output counts as a hang: the child is killed and the screen so
            // far is reported.
            if (poll(&fd, 1, 120000) <= 0) {
                ADD_FAILURE() << "el programa no termina; pantalla:\n" << r.out;
                kill(pid, SIGKILL);
                break;
            }
            char buffer[4096];
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            // Once every holder of the slave side has closed it, reading the master fails on
            // Linux, which ends the loop.
            if (n <= 0) break;  // EIO: the program has ended
            r.out.append(buffer, static_cast<std::size_t>(n));
            if (next < dialogue.size()) {
                // The search runs over all output since seen, so a prompt split across two reads
                // is still found once its rest arrives.
                const auto at = r.out.find(dialogue[next].first, seen);
                if (at != std::string::npos) {
                    seen = at + dialogue[next].first.size();
                    // The newline acts as Enter; whether the typed answer appears on screen
                    // depends on whether the program turns the terminal's echo off, which the
                    // password checks rely on.
                    const std::string answer = dialogue[next].second + "\n";
                    EXPECT_EQ(::write(master, answer.data(), answer.size()),
                              static_cast<ssize_t>(answer.size()));
                    ++next;
                }
            }
        }
        ::close(master);
        int status = 0;
        waitpid(pid, &status, 0);
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        // Any prompt that never appeared fails the test, with the screen shown.
        EXPECT_EQ(next, dialogue.size()) << "preguntas sin contestar; pantalla:\n" << r.out;
        return r;
    }

    // A missing file reads as "(no existe)", so a comparison failure shows that the file was
    // absent.
    std::string workFile(const std::string& name) const {
        return fs::exists(work_ / name) ? readFile(work_ / name) : std::string("(no existe)");
    }

    // Recreated empty in SetUp before each test; the child's working folder.
    fs::path work_;
};

// ---------------------------------------------------------------------------------------
// The command line.

TEST_F(TextModeTest, HelpVersionAndCommandLinesThatCannotBeUnderstood) {
    // One command line with its expected exit status and a fragment each of stdout and stderr.
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string out, err;
    };
    // Status 2 marks a command line that could not be understood; 0 marks --help and --version.
    const std::vector<Case> cases = {
        {{"--help"}, 0, "crear-base NOMBRE", ""},
        {{"--version"}, 0, "CrearBD 1.", ""},
        {{"borrar-todo"}, 2, "", "Acción desconocida: borrar-todo"},
        {{"crear-base"}, 2, "", "Falta el argumento de crear-base."},
        {{"crear-base", "corsal"}, 2, "", "Base de datos desconocida: corsal"},
        {{"crear-usuario", "Tarvo"}, 2, "", "Sobra un argumento de crear-usuario: Tarvo"},
        {{"migrar", "a/Corsal.mdb", "b/Corsal.mdb"}, 2, "", "Sobra un argumento de migrar"},
        {{"comprobar"}, 2, "", "Falta el argumento de comprobar."},
        {{"comprobar", "a/Corsal.mdb", "b/Corsal.mdb"}, 2, "", "Sobra un argumento de comprobar"},
        {{"--clave", "x", "crear-usuario"}, 2, "", "Opción desconocida: --clave"},
        {{"crear-usuario", "--clave-fichero"}, 2, "", "Falta el fichero de --clave-fichero."},
        {{}, 2, "", ""},  // filled below: an empty option value
        // Without a terminal the password can only come from a file.
        {{"crear-usuario"}, 2, "", "use --clave-fichero FICHERO"},
    };
    // Each Case is copied so the placeholder with no arguments can be swapped for
    // "--clave-fichero=" with an empty value before the run.
    for (Case c : cases) {
        if (c.arguments.empty()) c = {{"--clave-fichero=", "odbc"}, 2, "", "Falta el fichero"};
        const Outcome r = run(c.arguments);
        // arguments[0] exists here, since after the swap no case has an empty argument list.
        EXPECT_EQ(r.status, c.status) << c.arguments[0] << "\n" << r;
        EXPECT_TRUE(has(r.out, c.out)) << r;
        EXPECT_TRUE(has(r.err, c.err)) << r;
        // Every rejected command line must print nothing on stdout and point at --help on stderr.
        if (c.status == 2) {
            EXPECT_EQ(r.out, "") << r;
            EXPECT_TRUE(has(r.err, "--help")) << r;
        }
    }
}

// A GUI program aborts where no display can be opened; the text mode starts no platform.
TEST_F(TextModeTest, RunsWithAWindowingPlatformChosenAndNoDisplay) {
    // One command that needs no server and one that logs in with the password file.
    for (const auto& args : {std::vector<std::string>{"--help"},
                             std::vector<std::string>{"crear-usuario", passwordOption()}}) {
        // A Qt platform is chosen while DISPLAY and WAYLAND_DISPLAY stay removed; status 0 and no
        // qt.qpa messages show the text mode never started a platform.
        const Outcome r = run(args, {{"QT_QPA_PLATFORM", "xcb"}});
        EXPECT_EQ(r.status, 0) << r;
        EXPECT_FALSE(has(r.err, "qt.qpa")) << r;
    }
}

// ---------------------------------------------------------------------------------------
// odbc.

TEST_F(TextModeTest, OdbcRegistersTheDataSourceOnceAndThenLeavesItAlone) {
    // A fresh folder used as ODBCSYSINI, readable only by its owner, so odbc.ini there is written
    // by this run alone.
    const fs::path folder = scratch() / "odbc-nuevo";
    fs::remove_all(folder);
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::owner_all);
    // The first registration prints nothing on either stream.
    const Outcome first = run({"odbc"}, {{"ODBCSYSINI", folder.string()}});
    EXPECT_EQ(first.status, 0) << first;
    EXPECT_EQ(first.out + first.err, "") << first;
    const std::string ini = readFile(folder / "odbc.ini");
    EXPECT_TRUE(has(ini, "pg-Postgres") && has(ini, "PostgreSQL ANSI")) << ini;
    // Each key=value of the default driver's data source must appear on a line of its own, with or
    // without spaces around '='.
    for (const auto& [key, value] : odbc::dataSourceValues(odbc::x64Profile().defaultDriver)) {
        EXPECT_TRUE(has(ini, "\n" + key + "=" + value + "\n") ||
                    has(ini, "\n" + key + " = " + value + "\n"))
            << key << "=" << value << "\n"
            << ini;
    }
    // A second run leaves odbc.ini byte for byte as the first wrote it.
    const Outcome again = run({"odbc"}, {{"ODBCSYSINI", folder.string()}});
    EXPECT_EQ(again.status, 0) << again;
    EXPECT_EQ(readFile(folder / "odbc.ini"), ini);
    fs::remove_all(folder);
}

// ---------------------------------------------------------------------------------------
// The superuser actions.

TEST_F(TextModeTest, AWrongPasswordFailsWithTheWindowsMessageAndChangesNothing) {
    // Dropped first, so databaseExists afterwards shows the failed run created nothing.
    dropDatabase("Brena");
    const std::string wrong = "--clave-fichero=" + (scratch() / "clave-mala").string();

    const Outcome user = run({"crear-usuario", wrong});
    EXPECT_EQ(user.status, 1) << user;
    EXPECT_EQ(user.out, "") << user;
    EXPECT_EQ(user.err, std::string(kWrongPassword) + "\n") << user;

    // The creation stage and the installation stage each say it.
    const Outcome base = run({"crear-base", "Brena", wrong});
    EXPECT_EQ(base.status, 1) << base;
    // The message appears twice, once per stage, each on its own line.
    EXPECT_EQ(base.err, std::string(kWrongPassword) + "\n" + kWrongPassword + "\n") << base;
    EXPECT_FALSE(databaseExists("Brena"));

    // A password file that does not exist fails with its own message and the same status 1.
    const Outcome unreadable =
        run({"crear-usuario", "--clave-fichero=" + (scratch() / "no-hay").string()});
    EXPECT_EQ(unreadable.status, 1) << unreadable;
    EXPECT_TRUE(has(unreadable.err, "No se puede leer el fichero de la clave")) << unreadable;
}

TEST_F(TextModeTest, CrearUsuarioCreatesTarvoOnceAndThenSaysItExists) {
    // The role may already exist from an earlier test, so either message is accepted the first
    // time; the second run must say it exists.
    const Outcome first = run({"crear-usuario", passwordOption()});
    EXPECT_EQ(first.status, 0) << first;
    EXPECT_TRUE(first.out == "El usuario Tarvo fue creado satisfactoriamente\n" ||
                first.out == "Ya existe el usuario Tarvo\n")
        << first;
    const Outcome second = run({"crear-usuario", passwordOption()});
    EXPECT_EQ(second.status, 0) << second;
    EXPECT_EQ(second.out, "Ya existe el usuario Tarvo\n") << second;
    EXPECT_EQ(second.err, "") << second;
    // One text value joining six role flags, the last true only when the validity has no end;
    // every one must be true for Tarvo.
    const std::string attributes = serverBytesOf(
        "concat_ws(' ', rolcanlogin::text, rolsuper::text, rolinherit::text, rolcreatedb::text, "
        "rolcreaterole::text, (rolvaliduntil = 'infinity')::text)");
    EXPECT_EQ(
        serverRows("postgres", "select " + attributes + " from pg_roles where rolname = 'Tarvo'"),
        (std::vector<Row>{{"true true true true true true"}}));
}

// Everything a schema test reads back from a database's catalog, and every row.
std::vector<std::string> fingerprint(const std::string& database) {
    // Catalog lines first (owner, per table its columns, constraints and indexes, then views and
    // other objects), then one line per row; two databases compare equal only if all of these
    // match in order.
    auto c = connectSuperuser(database);
    std::vector<std::string> lines{"owner " + databaseOwner(*c, database)};
    for (const auto& table : tablesOf(*c)) {
        lines.push_back("table " + table + " owner " + ownerOf(*c, table));
        for (const auto& column : columnsOf(*c, table)) {
            std::ostringstream os;
            os << column;
            lines.push_back("  " + os.str());
        }
        for (const auto& s : constraintsOf(*c, table)) lines.push_back("  " + s);
        for (const auto& s : indexesOf(*c, table)) lines.push_back("  " + s);
    }
    for (const auto& view : viewsOf(*c)) lines.push_back("view " + view);
    for (const auto& other : otherObjects(*c)) lines.push_back(other);
    for (const auto& [table, rows] : snapshot(database)) {
        for (const auto& row : rows) {
            std::string line = "row " + table + ":";
            // A null cell is written as NULL so it differs from an empty string.
            for (const auto& cell : row) line += " " + cell.value_or("NULL");
            lines.push_back(line);
        }
    }
    return lines;
}

TEST_F(TextModeTest, CrearBaseGivesEachDatabaseAsTheToolsLibrariesDo) {
    ensureRoleTarvo();
    for (const std::string name : {"Corsal", "Exportar", "Empres", "Ex_brena", "Brena"}) {
        SCOPED_TRACE(name);
        dropDatabase(name);
        // Removed so the comparison below sees only the file this run wrote.
        fs::remove(work_ / "CreaDB2.txt");
        const Outcome r = run({"crear-base", name, passwordOption()});
        EXPECT_EQ(r.status, 0) << r;
        // Output that is not a terminal: a line for each new status, then the result.
        EXPECT_EQ(r.out, "Espere por favor: Creando base de datos " + name +
                             "\nProceso realizado satisfactoriamente\n")
            << r;
        EXPECT_EQ(r.err, "") << r;
        // The statement written to the work folder ends in a CRLF pair.
        EXPECT_EQ(workFile("CreaDB2.txt"),
                  provision::createDatabaseSql(name, provision::spanishLocale()) + "\r\n");
        // What the program made must match, catalog and rows, what the test library's own
        // recreateDatabase makes of the same name.
        const auto made = fingerprint(name);
        recreateDatabase(name);
        EXPECT_EQ(made, fingerprint(name));
    }
}

TEST_F(TextModeTest, AnExistingDatabaseIsReplacedOnlyOnYes) {
    recreateDatabase("Exportar");
    connectSuperuser("Exportar")->execute("create table marca (x integer)");
    const auto before = fingerprint("Exportar");
    const std::string question = "La base de datos Exportar ya existe. ¿Eliminar y volver a crear?";

    // No terminal and no --si: the answer is No, and nothing is done.
    const Outcome no = run({"crear-base", "Exportar", passwordOption()});
    EXPECT_EQ(no.status, 1) << no;
    EXPECT_TRUE(has(no.out, question + " [s/N]\n")) << no;
    EXPECT_TRUE(has(no.err, "Sin terminal y sin --si la respuesta es No.\n")) << no;
    EXPECT_TRUE(has(no.err, "Ya existe la base de datos Exportar\n")) << no;
    EXPECT_TRUE(has(no.err, "Se respondió No: no se ha hecho nada.\n")) << no;
    EXPECT_FALSE(has(no.out, "Proceso realizado")) << no;
    EXPECT_EQ(fingerprint("Exportar"), before);
    // No CreaDB1.txt is written when the answer is No.
    EXPECT_FALSE(fs::exists(work_ / "CreaDB1.txt"));

    const Outcome yes = run({"--si", "crear-base", "Exportar", passwordOption()});
    EXPECT_EQ(yes.status, 0) << yes;
    // --si is shown as the answer after the question.
    EXPECT_TRUE(has(yes.out, question + " [s/N] s (--si)\n")) << yes;
    EXPECT_TRUE(has(yes.out, "Proceso realizado satisfactoriamente\n")) << yes;
    EXPECT_EQ(workFile("CreaDB1.txt"),
              provision::createDatabaseSql("Exportar", provision::spanishLocale()) + "\r\n");
    auto c = connectSuperuser("Exportar");
    // The table added before is gone, proving the database was dropped and made again.
    EXPECT_EQ(queryValue(*c, "select count(*) from pg_tables where tablename = 'marca'"), "0");
}

// With copies on, the copy made before the re-creation is named after the success message,
// and restaurar puts it back, catalog and rows, only on Yes.
TEST_F(TextModeTest, TheCopyIsNamedAndRestaurarPutsItBackOnlyOnYes) {
    // Rewrites the package credentials with copies turned on: any existing CopiasDeSeguridad line
    // is left out and the bulk folder line added again.
    std::ifstream in(testCredentials().path(), std::ios::binary);
    std::string credentials;
    for (std::string line; std::getline(in, line);) {
        // rfind at position 0 tests whether the line starts with the key.
        if (line.rfind("CopiasDeSeguridad=", 0) != 0) credentials += line + "\n";
    }
    credentials += "CopiasDeSeguridad=1\nCarpetaCarga=" + bulkFolderOfPackage().string() + "\n";
    writePrivate(scratch() / "credenciales.conf", credentials);
    recreateDatabase("Exportar");
    connectSuperuser("Exportar")
        ->execute("create table marca (x integer); insert into marca values (1), (2)");
    const auto before = fingerprint("Exportar");

    const Outcome created = run({"--si", "crear-base", "Exportar", passwordOption()});
    ASSERT_EQ(created.status, 0) << created;
    const std::string announced =
        "Proceso realizado satisfactoriamente\nCopia de seguridad hecha antes de la acción: ";
    // The copy's path is the text after the announcement up to the next newline: "...acción:
    // /some/path\n" gives "/some/path".
    const auto at = created.out.find(announced);
    ASSERT_NE(at, std::string::npos) << created;
    const std::string rest = created.out.substr(at + announced.size());
    const std::string copy = rest.substr(0, rest.find('\n'));
    ASSERT_TRUE(fs::exists(copy)) << created;
    const auto recreated = fingerprint("Exportar");
    // The recreation must have changed something, or the restore check below would prove nothing.
    ASSERT_NE(recreated, before);

    // Without --si and without a terminal restaurar answers No and leaves the recreated database
    // as it is.
    const Outcome no = run({"restaurar", copy, passwordOption()});
    EXPECT_EQ(no.status, 1) << no;
    EXPECT_TRUE(has(no.out, "Se restaurará la base de datos Exportar con la copia " + copy)) << no;
    EXPECT_TRUE(has(no.err, "Se respondió No: no se ha hecho nada.\n")) << no;
    EXPECT_EQ(fingerprint("Exportar"), recreated);

    const Outcome yes = run({"--si", "restaurar", copy, passwordOption()});
    EXPECT_EQ(yes.status, 0) << yes;
    EXPECT_TRUE(has(yes.out, "Se restauró la base de datos Exportar con la copia " + copy + ".\n"))
        << yes;
    // On Yes the catalog and rows match the state saved before the recreation.
    EXPECT_EQ(fingerprint("Exportar"), before);
}

// At a terminal: the password typed without echo, the question answered there, the bar.
TEST_F(TextModeTest, AtATerminalThePasswordIsNotEchoedAndTheQuestionIsAsked) {
    // Recreated so the question about an existing database is asked.
    recreateDatabase("Ex_brena");
    const std::string prompt = "Escriba la clave del usuario Postgres: ";
    const std::string question =
        "La base de datos Ex_brena ya existe. ¿Eliminar y volver a crear? [s/N] ";
    const std::string password = superuserPassword();

    // Each pair is a prompt to wait for on screen and the answer to type after it.
    const Outcome no =
        runOnTerminal({"crear-base", "Ex_brena"}, {{prompt, password}, {question, "n"}});
    EXPECT_EQ(no.status, 1) << no;
    // The password typed never shows on screen, so echo was off while it was read.
    EXPECT_FALSE(has(no.out, password)) << no;
    EXPECT_TRUE(has(no.out, "Ya existe la base de datos Ex_brena")) << no;
    EXPECT_TRUE(databaseExists("Ex_brena"));

    const Outcome yes =
        runOnTerminal({"crear-base", "Ex_brena"}, {{prompt, password}, {question, "s"}});
    EXPECT_EQ(yes.status, 0) << yes;
    EXPECT_FALSE(has(yes.out, password)) << yes;
    // The bar is drawn in place over one line, with the labels, and taken away at the end.
    EXPECT_TRUE(has(yes.out, "\rEspere por favor: Creando base de datos Ex_brena")) << yes;
    // ESC [ K erases to the end of the line, so the bar is redrawn in place at each step.
    EXPECT_TRUE(has(yes.out, "] 75%\033[K")) << yes;
    // At the end the bar's line is erased before the result is printed.
    EXPECT_TRUE(has(yes.out, "\r\033[KProceso realizado satisfactoriamente")) << yes;

    // A wrong password typed at the terminal.
    const Outcome wrong = runOnTerminal({"crear-usuario"}, {{prompt, "no-es-la-clave"}});
    EXPECT_EQ(wrong.status, 1) << wrong;
    EXPECT_TRUE(has(wrong.out, kWrongPassword)) << wrong;
    EXPECT_FALSE(has(wrong.out, "no-es-la-clave")) << wrong;
}

// ---------------------------------------------------------------------------------------
// migrar.

tarvo::SourceFile sourceOf(const std::string& database) {
    // Any name other than Corsal gives the Empres source.
    return database == "Corsal" ? tarvo::corsalSource(testCredentials().require("ClaveCorsalMdb"))
                                : tarvo::empresSource(testCredentials().require("ClaveEmpresMdb"));
}

TEST_F(TextModeTest, MigrarMovesEveryValueThroughThePackagesBulkFolder) {
    SourceFolder folder;
    for (const std::string database : {"Corsal", "Empres"}) {
        SCOPED_TRACE(database);
        recreateDatabase(database);
        const auto before = snapshot(database);
        const auto source = sourceOf(database);
        const auto file = folder.path(database, database + ".mdb");
        source.write(file);
        // Removed so the check below reads only this run's sql.txt.
        fs::remove(work_ / "sql.txt");

        const Outcome r = run({"migrar", file.string(), "--si", passwordOption()});
        EXPECT_EQ(r.status, 0) << r;
        EXPECT_EQ(r.err, "") << r;
        EXPECT_TRUE(has(r.out, std::string(kMigrationQuestion) + " [s/N] s (--si)\n")) << r;
        EXPECT_TRUE(has(r.out, "Espere. Eliminando información.\n")) << r;
        // The first table of the plan is the first one the output must name.
        const std::string first = migration::planFor(database).tablesToFill.front();
        EXPECT_TRUE(has(r.out, "Migrando " + first + "\n")) << r;
        EXPECT_TRUE(r.out.ends_with("Proceso terminado\n")) << r;
        // Before it, the summary: a line per table, and where its file is.
        EXPECT_TRUE(has(r.out, "\n" + first + " ")) << r;
        EXPECT_TRUE(has(r.out, "El resumen por tablas está en:\n")) << r;
        // Only Empres is checked with orphanFoliar.
        expectMigrated(database, source, before, database == "Empres" ? orphanFoliar : nullptr);
        // The bulk files went to the package's folder and are gone.
        const std::string last = migration::planFor(database).tablesToFill.back();
        // sql.txt must name the last table's bulk file inside the package's folder, showing that
        // CarpetaCarga from the credentials was used.
        EXPECT_TRUE(has(workFile("sql.txt"), (bulkFolderOfPackage() / (last + ".txt")).string()))
            << workFile("sql.txt");
        // After success no bulk file of any planned table is left in the folder.
        EXPECT_EQ(bulkFilesIn(bulkFolderOfPackage(), migration::planFor(database).tablesToFill),
                  std::vector<std::string>{});
    }
}

TEST_F(TextModeTest, MigrarAnsweredNoOrFailingLeavesTheDatabaseAsItWas) {
    SourceFolder folder;
    recreateDatabase("Corsal");
    const auto before = snapshot("Corsal");
    const auto good = folder.path("c", "Corsal.mdb");
    sourceOf("Corsal").write(good);

    // No --si and no terminal: the migration is answered No before anything is emptied.
    const Outcome no = run({"migrar", good.string(), passwordOption()});
    EXPECT_EQ(no.status, 1) << no;
    EXPECT_TRUE(has(no.err, "Se respondió No: no se ha hecho nada.\n")) << no;
    EXPECT_FALSE(has(no.out, "Migrando")) << no;
    EXPECT_EQ(snapshot("Corsal"), before);

    // Metro_Consumo, in the middle of the plan, has one column more than its target.
    auto broken = sourceOf("Corsal");
    // One extra column, with one extra value in every row so each row still matches its columns;
    // the error then counts 7 columns against 6 in PostgreSQL.
    auto& readings = broken.table("Metro_Consumo");
    readings.columns.push_back({"Observaciones", tarvo::ColumnType::Text, 20});
    for (auto& row : readings.rows) row.push_back(tarvo::Value::text("sobra"));
    const auto brokenFile = folder.path("b", "Corsal.mdb");
    broken.write(brokenFile);
    const Outcome failed = run({"migrar", brokenFile.string(), "--si", passwordOption()});
    EXPECT_EQ(failed.status, 1) << failed;
    // The error names the failing table on its first line.
    EXPECT_TRUE(failed.err.starts_with("Error migrando la tabla Metro_Consumo\n")) << failed;
    EXPECT_TRUE(has(failed.err, "la tabla del fichero tiene 7 columnas y la de PostgreSQL 6"))
        << failed;
    EXPECT_FALSE(has(failed.out + failed.err, "Proceso terminado")) << failed;
    // A failure part way through leaves the database and the bulk folder as they were before.
    EXPECT_EQ(snapshot("Corsal"), before);
    EXPECT_EQ(bulkFilesIn(bulkFolderOfPackage(), migration::planFor("Corsal").tablesToFill),
              std::vector<std::string>{});

    // A name other than Corsal.mdb or Empres.mdb (case counts), and a wrong Jet password.
    const auto lower = folder.path("l", "corsal.mdb");
    sourceOf("Corsal").write(lower);
    const auto locked = folder.path("p", "Corsal.mdb");
    tarvo::corsalSource("otra-clave-13").write(locked);
    for (const auto& file : {lower, locked}) {
        const Outcome refused = run({"migrar", file.string(), "--si", passwordOption()});
        EXPECT_EQ(refused.status, 1) << refused;
        EXPECT_EQ(refused.err, "Seleccione correctamente el fichero Corsal.mdb o Empres.mdb\n")
            << refused;
    }
    EXPECT_EQ(snapshot("Corsal"), before);
}

TEST_F(TextModeTest, ComprobarSaysWhetherTheFileWouldMigrateAndChangesNothing) {
    SourceFolder folder;
    recreateDatabase("Corsal");
    const auto before = snapshot("Corsal");
    const auto good = folder.path("c", "Corsal.mdb");
    sourceOf("Corsal").write(good);
    // comprobar reads the file and reports without asking or changing anything.
    const Outcome clean = run({"comprobar", good.string(), passwordOption()});
    EXPECT_EQ(clean.status, 0) << clean;
    EXPECT_TRUE(has(clean.out,
                    "Comprobación terminada: el fichero Corsal.mdb se puede migrar "
                    "sin problemas a la base de datos Corsal."))
        << clean;
    EXPECT_FALSE(has(clean.out, "[s/N]")) << clean;  // nothing to ask: nothing changes
    EXPECT_EQ(snapshot("Corsal"), before);

    // Two receipts without their kind: both named, with the report's path on its own line.
    auto broken = sourceOf("Corsal");
    auto& recibo = broken.table("Recibo");
    // Rows 0 and 2 lose their tipofacturado value; the report is expected to name them by idrecibo
    // 9001 and 9003.
    for (const std::size_t row : {0u, 2u})
        recibo.rows[row][recibo.column("tipofacturado")] = tarvo::Value::null();
    const auto brokenFile = folder.path("b", "Corsal.mdb");
    broken.write(brokenFile);
    const Outcome failed = run({"comprobar", brokenFile.string(), passwordOption()});
    EXPECT_EQ(failed.status, 1) << failed;
    EXPECT_TRUE(has(failed.err, "hay que corregir 2 filas en el fichero Corsal.mdb")) << failed;
    EXPECT_TRUE(has(failed.err, "Recibo, idrecibo=9001: tipofacturado: valor nulo")) << failed;
    EXPECT_TRUE(has(failed.err, "Recibo, idrecibo=9003: tipofacturado: valor nulo")) << failed;
    // The report's path is on its own line and starts with '/', an absolute path.
    EXPECT_TRUE(has(failed.err, "El informe con todos está en:\n/")) << failed;
    EXPECT_EQ(snapshot("Corsal"), before);
}

// ---------------------------------------------------------------------------------------
// The actions that log in as Tarvo (to localhost:5432, whatever the data source says).

TEST_F(TextModeTest, UpgradeAndAntesDePrefoliarRunAsTheWindowsButtonsDo) {
    // These actions always log in to port 5432, so they run only against the server on that port.
    CREARBD_SKIP_UNLESS_DEFAULT_PORT();
    // All three databases are made fresh before the upgrade and the clearing run.
    for (const char* name : {"Corsal", "Exportar", "Empres"}) recreateDatabase(name);
    const Outcome upgrade = run({"modificar-corsal"});
    EXPECT_EQ(upgrade.status, 0) << upgrade;
    EXPECT_EQ(upgrade.out, "Proceso realizado satisfactoriamente\n") << upgrade;
    const Outcome clear = run({"antes-de-prefoliar"});
    EXPECT_EQ(clear.status, 0) << clear;
    EXPECT_EQ(clear.out, "Proceso realizado satisfactoriamente\n") << clear;

    // Without Exportar the upgrade stops at its first script there, with the server's text.
    dropDatabase("Exportar");
    // With Exportar dropped the upgrade fails with nothing on stdout and the server's text naming
    // Exportar on stderr.
    const Outcome failed = run({"modificar-corsal"});
    EXPECT_EQ(failed.status, 1) << failed;
    EXPECT_EQ(failed.out, "") << failed;
    EXPECT_TRUE(has(failed.err, "Exportar")) << failed;
}

}  // namespace
