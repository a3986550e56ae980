// The reader process: what it may do (its own account, no network, its limits), and every
// way it can fail (hanging, trickling, dying mid-table, running out of memory, looping in a
// long value's chain, a file of a huge claimed size, saying what is no message), each a
// DesktopError that says the file is damaged or unreadable, within its deadlines.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>

#include "desktop_fixtures.h"
#include "mdb_writer.h"
#include "migration/bulk_load_file.h"
#include "platform/desktop/desktop_source.h"

namespace crearbd::test {
namespace {

using mdb::ColumnType;
using mdb::MdbWriter;
using mdb::Value;
using platform::DesktopError;
using platform::DesktopSource;
using platform::ReaderSettings;
namespace reader = platform::reader;
using Clock = std::chrono::steady_clock;
using Kind = DesktopError::Kind;

constexpr std::size_t kPage = 4096;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A table of `rows` rows of about 70 bytes each, and one with a memo of `memoChars`
// characters (a chain of long-value rows).
std::filesystem::path writeSource(const std::string& name, int rows, std::size_t memoChars) {
    MdbWriter w;
    auto& t = w.addTable("Lectura", {{"Id", ColumnType::Long}, {"Texto", ColumnType::Text, 60}});
    for (int i = 0; i < rows; ++i)
        t.addRow({Value::integer(i), Value::text("lectura número " + std::to_string(i) +
                                                 " de la ruta del acueducto")});
    w.addTable("Nota", {{"Id", ColumnType::Long}, {"Texto", ColumnType::Memo}})
        .addRow({Value::integer(1), Value::text(std::string(memoChars, 'm'))});
    const auto path = desktopWorkDir() / name;
    w.write(path);
    return path;
}

std::string proc(pid_t pid, const char* file) {
    return readBytes("/proc/" + std::to_string(pid) + "/" + file);
}

std::string lineOf(const std::string& text, const std::string& key) {
    const auto at = text.find(key);
    if (at == std::string::npos) return "";
    return text.substr(at, text.find('\n', at) - at);
}

// A stand-in for the reader: a shell script of `body`.
std::filesystem::path writeStandIn(const std::string& name, const std::string& body,
                                   const char* shell = "/bin/sh") {
    const auto script = desktopWorkDir() / name;
    {
        std::ofstream out(script, std::ios::trunc);
        out << "#!" << shell << "\n" << body << "\n";
    }
    std::filesystem::permissions(script, std::filesystem::perms(0755));
    return script;
}

// A file of the bytes of the messages `build` writes, for a stand-in to send.
std::filesystem::path writeMessages(const std::string& name,
                                    const std::function<void(reader::MessageBuilder&)>& build) {
    reader::MessageBuilder out;
    build(out);
    const auto path = desktopWorkDir() / name;
    writeBytes(path, out.bytes());
    return path;
}

// The namespace `name` of process `pid` ("self" for the tool), as the kernel names it.
std::string namespaceOf(const std::string& pid, const char* name) {
    return std::filesystem::read_symlink("/proc/" + pid + "/ns/" + name).string();
}

// The reader's own account, made here as the package makes it when the system lacks it.
const passwd* readerAccount() {
    if (!::getpwnam("_crearbd")) {
        const int status = std::system(
            "useradd --system --user-group --no-create-home --home-dir /nonexistent "
            "--shell /usr/sbin/nologin _crearbd");
        EXPECT_EQ(status, 0);
    }
    return ::getpwnam("_crearbd");
}

// The error of `action`, which must fail with DesktopError.
DesktopError failureOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const DesktopError& e) {
        return e;
    }
    ADD_FAILURE() << "se esperaba DesktopError";
    return DesktopError(Kind::Missing, "", "");
}

TEST(ReaderSandbox, RunsAsItsOwnAccountApartWithItsLimitsAndOnlyItsDescriptors) {
    const passwd* account = ::geteuid() == 0 ? readerAccount() : nullptr;
    const auto path = writeSource("sellado.mdb", 10, 10);
    // Readable by its owner alone: the reader reads it through the descriptor it was given.
    std::filesystem::permissions(path, std::filesystem::perms(0600));
    ReaderSettings settings;
    settings.memoryBytes = std::size_t{300} << 20;
    settings.cpuSeconds = 77;
    const auto source = DesktopSource::open(path.string(), "", settings);
    const pid_t pid = source.readerPid();
    ASSERT_GT(pid, 0);

    const std::string status = proc(pid, "status");
    EXPECT_EQ(lineOf(status, "NoNewPrivs:"), "NoNewPrivs:\t1");
    if (::geteuid() == 0) {
        // Network and IPC of its own, entered before it left root.
        for (const char* ns : {"net", "ipc"})
            EXPECT_NE(namespaceOf(std::to_string(pid), ns), namespaceOf("self", ns)) << ns;
        ASSERT_NE(account, nullptr);
        const std::string uid = std::to_string(account->pw_uid);
        const std::string gid = std::to_string(account->pw_gid);
        EXPECT_EQ(lineOf(status, "Uid:"), "Uid:\t" + uid + "\t" + uid + "\t" + uid + "\t" + uid);
        EXPECT_EQ(lineOf(status, "Gid:"), "Gid:\t" + gid + "\t" + gid + "\t" + gid + "\t" + gid);
        EXPECT_EQ(lineOf(status, "Groups:").find_first_of("0123456789"), std::string::npos)
            << lineOf(status, "Groups:");  // no supplementary group
        // Not dumpable: its /proc files belong to root, not to the account it runs as.
        struct stat st {};
        ASSERT_EQ(::stat(("/proc/" + std::to_string(pid) + "/mem").c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 0u);

        // Its descriptors: the pipes, /dev/null and the file, nothing of the tool's.
        std::set<std::string> fds;
        for (const auto& e :
             std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd"))
            fds.insert(e.path().filename().string());
        EXPECT_EQ(fds, (std::set<std::string>{"0", "1", "2", "3"}));
        EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/fd/3"), path);
        EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/fd/2"),
                  "/dev/null");
        EXPECT_EQ(proc(pid, "environ"), "");  // nothing of the tool's environment
    }
    EXPECT_EQ(tableRows(source, "Lectura").recordCount(), 10u);
    const std::string limits = proc(pid, "limits");
    EXPECT_NE(lineOf(limits, "Max address space").find("314572800"), std::string::npos) << limits;
    EXPECT_NE(lineOf(limits, "Max cpu time").find(" 77 "), std::string::npos) << limits;
    EXPECT_NE(lineOf(limits, "Max core file size").find(" 0 "), std::string::npos) << limits;
    EXPECT_NE(lineOf(limits, "Max file size").find(" 0 "), std::string::npos) << limits;
    EXPECT_NE(lineOf(limits, "Max processes").find(" 0 "), std::string::npos) << limits;
}

// A tool run by an unprivileged account cannot give its reader namespaces: the reader takes
// a user namespace of its own, with network and IPC inside, where the kernel allows it.
TEST(ReaderSandbox, StartedUnprivilegedTheReaderTakesAUserNamespace) {
    if (::geteuid() != 0) GTEST_SKIP() << "hace falta root para pasar a otra cuenta";
    if (readBytes("/proc/sys/user/max_user_namespaces").rfind("0", 0) == 0)
        GTEST_SKIP() << "el núcleo no admite espacios de usuario";
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    const auto path = writeSource("sin-root.mdb", 10, 10);
    std::filesystem::permissions(path, std::filesystem::perms(0644));
    ReaderSettings settings;
    settings.program =
        (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "crearbd-lector").string();
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t tool = ::fork();
    ASSERT_GE(tool, 0);
    if (tool == 0) {  // the tool as "nobody": opens the source, says its reader's pid, waits
        ::close(fds[0]);
        if (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 ||
            ::setresuid(uid, uid, uid) != 0)
            ::_exit(1);
        pid_t reader = -1;
        try {
            const auto source = DesktopSource::open(path.string(), "", settings);
            reader = source.readerPid();
            if (::write(fds[1], &reader, sizeof reader) != sizeof reader) ::_exit(1);
            ::pause();
        } catch (...) {
            if (::write(fds[1], &reader, sizeof reader) != sizeof reader) ::_exit(1);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    pid_t reader = 0;
    const bool said = ::read(fds[0], &reader, sizeof reader) == sizeof reader;
    ::close(fds[0]);
    if (said && reader > 0) {
        const std::string pid = std::to_string(reader);
        for (const char* ns : {"user", "net", "ipc"})
            EXPECT_NE(namespaceOf(pid, ns), namespaceOf("self", ns)) << ns;
        const std::string id = std::to_string(uid);
        EXPECT_EQ(lineOf(proc(reader, "status"), "Uid:"),
                  "Uid:\t" + id + "\t" + id + "\t" + id + "\t" + id);
        EXPECT_EQ(lineOf(proc(reader, "status"), "CapEff:"), "CapEff:\t0000000000000000");
    } else {
        ADD_FAILURE() << "la herramienta sin root no pudo abrir el fichero";
    }
    ::kill(tool, SIGKILL);
    ::waitpid(tool, nullptr, 0);
}

// A tool killed outright takes its reader with it.
TEST(ReaderSandbox, DiesWithTheTool) {
    const auto path = writeSource("huerfano.mdb", 10, 10);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t tool = ::fork();
    ASSERT_GE(tool, 0);
    if (tool == 0) {  // the tool: opens the source, says its reader's pid, and waits
        ::close(fds[0]);
        const auto source = DesktopSource::open(path.string(), "");
        const pid_t reader = source.readerPid();
        if (::write(fds[1], &reader, sizeof reader) != sizeof reader) ::_exit(1);
        ::pause();
        ::_exit(0);
    }
    ::close(fds[1]);
    pid_t reader = 0;
    ASSERT_EQ(::read(fds[0], &reader, sizeof reader), static_cast<ssize_t>(sizeof reader));
    ::close(fds[0]);
    ASSERT_EQ(::kill(reader, 0), 0);
    ::kill(tool, SIGKILL);
    ::waitpid(tool, nullptr, 0);
    const auto start = Clock::now();
    // Gone, or a zombie waiting for whoever adopted it.
    const auto alive = [&] {
        const std::string stat = proc(reader, "stat");
        return !stat.empty() && stat.find(") Z ") == std::string::npos;
    };
    while (alive() && secondsSince(start) < 5) ::usleep(20000);
    EXPECT_FALSE(alive());
}

// A reader that never answers: the check ends at its fixed deadline.
TEST(ReaderSandbox, AReaderThatHangsIsStoppedAtTheDeadline) {
    const auto path = writeSource("colgado.mdb", 10, 10);
    const auto script = writeStandIn("lector-colgado", "exec sleep 600");
    ReaderSettings settings;
    settings.program = script.string();
    settings.checkDeadline = std::chrono::milliseconds(1500);
    int painted = 0;
    settings.whileWaiting = [&] { ++painted; };
    const auto start = Clock::now();
    const auto e = failureOf([&] { DesktopSource::open(path.string(), "", settings); });
    const double took = secondsSince(start);
    EXPECT_EQ(e.kind(), Kind::Damaged);
    EXPECT_NE(std::string(e.what()).find("su lectura no termina"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find(path.string()), std::string::npos) << e.what();
    EXPECT_GE(took, 1.4);
    EXPECT_LT(took, 5.0);
    EXPECT_GE(painted, 10);  // the window painted about every 50 ms meanwhile

    // The same with the real reader, stopped while rows are asked for.
    settings = {};
    settings.idleDeadline = std::chrono::milliseconds(1000);
    const auto source = DesktopSource::open(path.string(), "", settings);
    ASSERT_EQ(::kill(source.readerPid(), SIGSTOP), 0);
    const auto again = Clock::now();
    const auto stopped = failureOf([&] { tableRows(source, "Lectura"); });
    EXPECT_NE(std::string(stopped.what()).find("su lectura no termina"), std::string::npos);
    EXPECT_LT(secondsSince(again), 4.0);
    EXPECT_FALSE(source.usable());
    EXPECT_THROW(tableRows(source, "Lectura"), DesktopError);
}

// Stand-ins for a reader gone wrong: each answer is refused as a damaged or unreadable
// file, and the stand-in is stopped.
TEST(ReaderSandbox, WhatIsNotAnAnswerIsADamagedFile) {
    const auto path = writeSource("respuestas.mdb", 10, 10);
    const struct {
        const char* name;
        const char* script;
        std::string reason;
    } cases[] = {
        {"sale sin decir nada", "exit 3", "su lectura se interrumpió"},
        {"muere por una señal", "kill -SEGV $$", "su lectura se interrumpió"},
        {"un tipo de mensaje que no existe", "printf 'X\\000\\000\\000\\000'",
         "resultado no válido"},
        {"un mensaje de 4 GiB", "printf 'T\\377\\377\\377\\377'; sleep 600", "resultado no válido"},
        {"una lista de tablas cortada", "printf 'T\\010\\000\\000\\000\\001\\000'; sleep 600",
         "su lectura no termina"},
        {"tablas que no caben en su mensaje", "printf 'T\\004\\000\\000\\000\\377\\377\\377\\377'",
         "resultado no válido"},
        // What it says is shown without what would steer a terminal or a window.
        {"un error con secuencias de escape",
         "printf 'E\\033\\000\\000\\000\\004\\033[32mProceso terminado\\033[0m'",
         "El fichero \"" + path.string() + "\" [32mProceso terminado[0m"},
        {"un fichero sin tablas, y luego nada",
         "printf 'T\\004\\000\\000\\000\\000\\000\\000\\000'", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto script = writeStandIn("lector-falso", c.script);
        ReaderSettings settings;
        settings.program = script.string();
        settings.checkDeadline = std::chrono::milliseconds(1000);
        if (c.reason.empty()) {
            EXPECT_TRUE(DesktopSource::open(path.string(), "", settings).tables().empty());
            continue;
        }
        const auto e = failureOf([&] { DesktopSource::open(path.string(), "", settings); });
        EXPECT_EQ(e.kind(), Kind::Damaged);
        EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        EXPECT_EQ(std::string(e.what()).find('\x1b'), std::string::npos) << e.what();
    }
}

// Whatever runs as the reader has no network: a stand-in cannot reach a port the tool can.
TEST(ReaderSandbox, AReaderHasNoNetwork) {
    if (::geteuid() != 0) GTEST_SKIP() << "sin root la herramienta no le da una red aparte";
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), size), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size), 0);
    const std::string port = std::to_string(ntohs(address.sin_port));
    const auto said = [](const char* what) {
        return
            [what](reader::MessageBuilder& out) { reader::encodeError(out, Kind::Damaged, what); };
    };
    const auto connected = writeMessages("conectado.bin", said("conectado"));
    const auto apart = writeMessages("sin-red.bin", said("sin red"));
    const auto script =
        writeStandIn("lector-red",
                     "if (exec 5<>/dev/tcp/127.0.0.1/" + port + ") 2>/dev/null; then cat '" +
                         connected.string() + "'; else cat '" + apart.string() + "'; fi; sleep 600",
                     "/bin/bash");
    ReaderSettings settings;
    settings.program = script.string();
    settings.checkDeadline = std::chrono::milliseconds(5000);
    const auto path = writeSource("red.mdb", 10, 10);
    EXPECT_EQ(failureOf([&] { DesktopSource::open(path.string(), "", settings); }).reason(),
              "sin red");
    ::close(listener);
}

// A reader that sends each row within the idle deadline but never ends the table: the
// deadline of the whole table stops it.
TEST(ReaderSandbox, AReaderThatTricklesRowsIsStoppedAtTheTableDeadline) {
    const std::vector<platform::DesktopColumn> columns = {{"Id", platform::DesktopType::Long, 4}};
    const auto tables = writeMessages("goteo-tablas.bin", [&](reader::MessageBuilder& out) {
        reader::encodeTables(out, {{"Lectura", 1000, columns}});
    });
    const auto header = writeMessages("goteo-cabecera.bin", [&](reader::MessageBuilder& out) {
        reader::encodeHeader(out, {1000, columns});
    });
    const auto row = writeMessages("goteo-fila.bin", [&](reader::MessageBuilder& out) {
        reader::encodeLines(out, 1, "1\r\n");
    });
    const auto script =
        writeStandIn("lector-goteo", "cat '" + tables.string() + "'; head -c 1 >/dev/null; cat '" +
                                         header.string() + "'; while :; do cat '" + row.string() +
                                         "'; sleep 0.2; done");
    ReaderSettings settings;
    settings.program = script.string();
    settings.idleDeadline = std::chrono::milliseconds(1000);
    settings.tableDeadline = std::chrono::milliseconds(1500);
    const auto path = writeSource("goteo.mdb", 10, 10);
    const auto source = DesktopSource::open(path.string(), "", settings);
    const auto start = Clock::now();
    const auto e = failureOf([&] {
        auto rows = source.query("", "Lectura", reader::Form::CopyText);
        std::string_view lines;
        std::size_t n = 0;
        while (rows.nextLines(lines, n)) {
        }
    });
    EXPECT_EQ(e.kind(), Kind::Damaged);
    EXPECT_NE(std::string(e.what()).find("su lectura no termina"), std::string::npos) << e.what();
    EXPECT_GE(secondsSince(start), 1.4);
    EXPECT_LT(secondsSince(start), 4.0);
    EXPECT_FALSE(source.usable());
}

// Killed mid-table: the bulk file being written goes, and the source is done for.
TEST(ReaderSandbox, AReaderKilledMidTableLeavesNoBulkFile) {
    const auto path = writeSource("matado.mdb", 60000, 10);
    const auto source = DesktopSource::open(path.string(), "");
    const auto txt = desktopWorkDir() / "Lectura.txt";
    auto rows = source.query("", "Lectura", reader::Form::CopyText);
    EXPECT_EQ(rows.recordCount(), 60000u);
    migration::BulkLoadFile file(txt);
    bool killed = false;
    const auto e = failureOf([&] {
        file.write(rows, [&](std::size_t) {
            if (!killed) ::kill(source.readerPid(), SIGKILL);
            killed = true;
        });
    });
    EXPECT_EQ(e.kind(), Kind::Damaged);
    EXPECT_NE(std::string(e.what()).find("su lectura se interrumpió"), std::string::npos)
        << e.what();
    EXPECT_FALSE(std::filesystem::exists(txt));
    EXPECT_FALSE(source.usable());
}

TEST(ReaderSandbox, AReaderOutOfMemoryIsAnUnreadableFile) {
    // A memo of 7 million characters: 14 MB as stored, more once read.
    const auto path = writeSource("memoria.mdb", 10, 7000000);
    ReaderSettings small;
    small.memoryBytes = std::size_t{24} << 20;
    const auto e = failureOf([&] { DesktopSource::open(path.string(), "", small); });
    EXPECT_EQ(e.kind(), Kind::Damaged);
    EXPECT_NE(std::string(e.what()).find("dañado o no se puede leer"), std::string::npos)
        << e.what();
    // The tool's own limit reads it.
    const auto source = DesktopSource::open(path.string(), "");
    EXPECT_EQ(tableRows(source, "Nota").text(1).size(), 7000000u);
}

// The first piece of a long value's chain made a 4-byte row that names itself as the next:
// no byte of the value grows, so only the reader's own check can stop it.
TEST(ReaderSandbox, AChainThatLoopsIsRefusedByTheReader) {
    const auto path = writeSource("bucle.mdb", 10, 9000);
    std::string b = readBytes(path);
    bool done = false;
    for (std::size_t at = 3 * kPage; at + 12 < b.size() && !done; ++at) {
        if (get32(b, at) != 18000 || get32(b, at + 8) != 0) continue;
        const std::uint32_t pgRow = get32(b, at + 4);
        const std::size_t page = (pgRow >> 8) * kPage;
        const unsigned row = pgRow & 0xFF;
        const auto entry = [&](unsigned r) {
            return static_cast<unsigned char>(b[page + 14 + 2 * r]) |
                   (static_cast<unsigned char>(b[page + 15 + 2 * r]) << 8);
        };
        const unsigned end = row == 0 ? kPage : (entry(row - 1) & 0x1FFF);
        put16(b, page + 14 + 2 * row, end - 4);
        put32(b, page + end - 4, pgRow);
        done = true;
    }
    ASSERT_TRUE(done) << "no se encontró el valor largo";
    writeBytes(path, b);
    const auto start = Clock::now();
    const auto e = failureOf([&] { DesktopSource::open(path.string(), ""); });
    EXPECT_EQ(e.kind(), Kind::Damaged);
    EXPECT_NE(std::string(e.what()).find("da la vuelta sobre sí mismo"), std::string::npos)
        << e.what();
    EXPECT_LT(secondsSince(start), 10.0);
}

// A file that claims a terabyte (sparse): it is read in the time its real pages take.
TEST(ReaderSandbox, AFileClaimingAHugeSizeTakesNoLongerToRead) {
    const auto path = writeSource("enorme.mdb", 100, 10);
    std::error_code error;
    std::filesystem::resize_file(path, std::uintmax_t{1} << 40, error);
    if (error) GTEST_SKIP() << "el sistema de ficheros no admite un fichero disperso de 1 TiB";
    const auto start = Clock::now();
    try {
        const auto source = DesktopSource::open(path.string(), "");
        EXPECT_EQ(tableRows(source, "Lectura").recordCount(), 100u);
    } catch (const DesktopError& e) {
        EXPECT_EQ(e.kind(), Kind::Damaged) << e.what();
    }
    EXPECT_LT(secondsSince(start), 20.0);
    std::filesystem::remove(path);
}

TEST(ReaderSandbox, AFileChangedAfterTheCheckIsNoLongerTheSource) {
    const auto path = writeSource("cambiado.mdb", 10, 10);
    const auto source = DesktopSource::open(path.string(), "");
    EXPECT_NO_THROW(source.verifyUnchanged());
    const std::string bytes = readBytes(path);

    // The same bytes written again in place: same file, new times.
    writeBytes(path, bytes);
    auto e = failureOf([&] { source.verifyUnchanged(); });
    EXPECT_EQ(e.kind(), Kind::Changed);
    EXPECT_NE(std::string(e.what()).find("Selecciónelo de nuevo"), std::string::npos);
    EXPECT_FALSE(source.usable());

    // Another file put in its place.
    const auto second = DesktopSource::open(path.string(), "");
    const auto other = desktopWorkDir() / "otro.mdb";
    writeBytes(other, bytes);
    std::filesystem::rename(other, path);
    EXPECT_EQ(failureOf([&] { second.verifyUnchanged(); }).kind(), Kind::Changed);
}

}  // namespace
}  // namespace crearbd::test
