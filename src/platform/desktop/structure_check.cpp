#include "platform/desktop/structure_check.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <sstream>

#include "platform/desktop/desktop_error.h"
#include "platform/desktop/jet_header.h"
#include "platform/desktop/jet_text.h"
#include "platform/desktop/mdb_reader.h"
#include "platform/win1252.h"

// Why a child process. libmdb 1.0 trusts the file: a damaged or hostile .mdb can make it
// read out of bounds, crash (a usage-map pointer to a row that does not exist), or call
// exit(1) (a bitmap page past the end of the file). The reader checks what it can before
// libmdb follows it, but libmdb's own walks (the catalog, properties, table definitions)
// have more such places than a checker could mirror. So the whole file is first read in a
// forked child, along exactly the code paths the desktop database takes afterwards; a
// crash or exit there costs only the child, and the tool reports the file as damaged.
// When the child reads everything, the parent's identical reads of the same bytes are
// safe. The file descriptor is kept open by the database, and both processes read through
// it (/proc/self/fd), so the file checked is the file read.
//
// The child calls no code that a fork of a multi-threaded process makes unsafe in
// practice (glibc re-initialises malloc and stdio locks in the child), and it ends with
// _exit(), so it never runs the parent's exit handlers nor flushes its buffers.

namespace crearbd::platform::jet {
namespace {

using Kind = DesktopError::Kind;

void writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

struct LiveTable {
    unsigned long tdefPage;
    std::string name;  // Windows-1252
};

// The user tables that the catalog's live rows name, in the catalog's order, read with
// the checks and the row flags of the table reader: an object of type 1 (a local table)
// whose Flags hold neither system bit, at the definition page of its Id.
std::vector<LiveTable> liveUserTables(TableReader& catalog, const std::string& file) {
    const auto& columns = catalog.columns();
    const auto find = [&](const char* name, DesktopType type) {
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (columns[i].type == type && foldedName(columns[i].name) == foldedName(name))
                return i;
        }
        throw DesktopError(Kind::Damaged, file, "está dañado: su catálogo no es válido.");
    };
    const std::size_t id = find("Id", DesktopType::Long);
    const std::size_t name = find("Name", DesktopType::Text);
    const std::size_t type = find("Type", DesktopType::Integer);
    const std::size_t flags = find("Flags", DesktopType::Long);
    const auto long32 = [&](std::size_t i) {
        std::uint32_t v;
        std::memcpy(&v, catalog.data(i), 4);
        return v;
    };
    const auto integer16 = [&](std::size_t i) {
        std::uint16_t v;
        std::memcpy(&v, catalog.data(i), 2);
        return v;
    };
    std::vector<LiveTable> tables;
    while (catalog.fetch()) {
        catalog.touchLongValues();
        if (catalog.isNull(id) || catalog.isNull(name) || catalog.isNull(type) ||
            catalog.isNull(flags))
            continue;
        if ((integer16(type) & 0x7F) != MDB_TABLE || (long32(flags) & 0x80000002u) != 0) continue;
        LiveTable t{long32(id) & 0x00FFFFFFu, {}};
        appendText(catalog.data(name), catalog.size(name), catalog.jet3(), t.name);
        tables.push_back(std::move(t));
    }
    return tables;
}

// libmdb's list of user tables kept to the live ones, in the catalog's order. libmdb 1.0
// reads the row flags the other way round: it also lists the tables whose catalog row
// was deleted (a dropped table stays listed until the file is compacted, and its
// definition page may since hold another table's). An entry is matched by its definition
// page and its name; by the page alone when it is the only one there (libmdb may decode a
// Jet 3 name from another code page).
std::vector<CatalogTable> userTables(const Session& session, TableReader& catalog,
                                     const std::string& file) {
    std::vector<CatalogTable> listed = session.tables();
    std::vector<CatalogTable> tables;
    for (const LiveTable& live : liveUserTables(catalog, file)) {
        const auto onPage = [&](const CatalogTable& t) { return t.tdefPage == live.tdefPage; };
        auto it = std::find_if(listed.begin(), listed.end(), [&](const CatalogTable& t) {
            return onPage(t) && win1252::fromUtf8(t.name) == live.name;
        });
        if (it == listed.end() && std::count_if(listed.begin(), listed.end(), onPage) == 1)
            it = std::find_if(listed.begin(), listed.end(), onPage);
        if (it == listed.end()) {
            throw DesktopError(Kind::Damaged, file,
                               "está dañado: una tabla de su catálogo no se encuentra.");
        }
        tables.push_back(std::move(*it));
        listed.erase(it);
    }
    return tables;
}

// Report: "K" then per table "<name length> <name> <tdef page> <rows>\n";
// or "E" and the reason of the fault.
[[noreturn]] void runChild(int out, const std::string& path, const std::string& file,
                           const Header& header) {
    const int devNull = ::open("/dev/null", O_WRONLY);
    if (devNull >= 0) {  // libmdb's warnings: the parent prints them when it reads
        ::dup2(devNull, STDOUT_FILENO);
        ::dup2(devNull, STDERR_FILENO);
    }
    std::string report;
    try {
        std::ostringstream os;
        os << 'K';
        const Session session(path, file);
        // The catalog first, with the checks libmdb's own reading of it skips.
        TableReader catalog(path, file, header.pageCount(), TableReader::kCatalogPage);
        for (const CatalogTable& t : userTables(session, catalog, file)) {
            TableReader reader(path, file, header.pageCount(), t.tdefPage);
            std::uint64_t rows = 0;
            while (reader.fetch()) {
                reader.touchLongValues();
                ++rows;
            }
            os << t.name.size() << ' ' << t.name << ' ' << t.tdefPage << ' ' << rows << '\n';
        }
        report = os.str();
    } catch (const DesktopError& e) {
        report = "E" + e.reason();
    } catch (const std::exception& e) {
        report = std::string("Eestá dañado: ") + e.what() + ".";
    }
    writeAll(out, report);
    ::_exit(0);
}

std::vector<CheckedTable> parseReport(const std::string& report, const std::string& file) {
    if (report.empty() || report[0] != 'K')
        throw DesktopError(Kind::Damaged, file,
                           report.size() > 1 && report[0] == 'E'
                               ? report.substr(1)
                               : "está dañado: no se pudo leer entero.");
    std::vector<CheckedTable> tables;
    std::size_t pos = 1;
    while (pos < report.size()) {
        CheckedTable t;
        std::size_t used = 0;
        const std::size_t nameSize = std::stoul(report.substr(pos), &used);
        pos += used + 1;
        t.name = report.substr(pos, nameSize);
        pos += nameSize;
        std::istringstream rest(report.substr(pos, report.find('\n', pos) - pos));
        rest >> t.tdefPage >> t.rows;
        pos = report.find('\n', pos) + 1;
        tables.push_back(std::move(t));
    }
    return tables;
}

}  // namespace

std::vector<CheckedTable> checkStructures(const std::string& path, const std::string& file,
                                          const Header& header) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        throw DesktopError(Kind::Unreadable, file,
                           std::string("no se puede comprobar: ") + std::strerror(errno) + ".");
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        const int error = errno;
        ::close(fds[0]);
        ::close(fds[1]);
        throw DesktopError(Kind::Unreadable, file,
                           std::string("no se puede comprobar: ") + std::strerror(error) + ".");
    }
    if (pid == 0) {
        ::close(fds[0]);
        runChild(fds[1], path, file, header);
    }
    ::close(fds[1]);

    // A generous limit, so that only a child that hangs is stopped: a minute, plus a
    // second for every 4 MiB of file.
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::seconds(60) +
                          std::chrono::seconds(header.pageCount() * header.pageSize() >> 22);
    std::string report;
    bool timedOut = false;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) continue;
        char buf[4096];
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        report.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    if (timedOut) ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (timedOut) {
        throw DesktopError(Kind::Damaged, file, "está dañado: su lectura no termina.");
    }
    if (WIFSIGNALED(status) || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw DesktopError(Kind::Damaged, file,
                           "está dañado: su estructura hace fallar la biblioteca de lectura.");
    }
    return parseReport(report, file);
}

}  // namespace crearbd::platform::jet
