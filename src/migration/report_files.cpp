/*
 * Builds the report and summary files a run leaves behind, and two terminal views of the same
 * findings. writeReportFiles renders both CSV texts in memory and then tries names made from the
 * source file, the database and a local timestamp. Each file is created exclusively, so nothing
 * existing is overwritten, and a name clash moves to a numbered variant. csvField quotes the
 * fields of every CSV line, while summaryTable and firstProblems format the same Findings for the
 * terminal.
 */
#include "migration/report_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <stdexcept>

namespace crearbd::migration {
namespace {

// Never returns. Callers pass an errno value captured before any later call can change it, which
// is why writeNew saves it before calling close.
[[noreturn]] void fail(const std::filesystem::path& file, int error) {
    throw std::runtime_error("No se pudo escribir el informe \"" + file.string() +
                             "\": " + std::strerror(error) + ".");
}

// Creates `path` private and new, writes `text` whole; false when a file of that name
// exists already.
bool writeNew(const std::filesystem::path& path, const std::string& text) {
    // O_EXCL makes creation fail with EEXIST instead of opening an existing file, and O_NOFOLLOW
    // refuses a final symbolic link. The 0600 given here is masked by the umask, so fchmod sets it
    // exactly after writing.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    // A name clash is not an error: the caller moves on to the next name.
    if (fd < 0 && errno == EEXIST) return false;
    if (fd < 0) fail(path, errno);
    std::string_view rest = text;
    while (!rest.empty()) {
        const ssize_t n = ::write(fd, rest.data(), rest.size());
        // A write interrupted by a signal before transferring anything is retried.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that returns zero is reported as a full disk, so the message still names a
            // cause.
            const int error = n < 0 ? errno : ENOSPC;
            ::close(fd);
            fail(path, error);
        }
        // Short writes are allowed: the loop resumes at the first unwritten byte.
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
    if (::fchmod(fd, 0600) != 0 || ::close(fd) != 0) fail(path, errno);
    return true;
}

std::string line(std::initializer_list<std::string_view> fields) {
    std::string out;
    for (const std::string_view field : fields) {
        if (!out.empty()) out += ',';
        out += csvField(field);
    }
    // Lines end in CRLF, as RFC 4180 records do.
    return out + "\r\n";
}

std::string seconds(double s) {
    char text[32];
    // One decimal place, so twelve seconds prints as "12.0".
    std::snprintf(text, sizeof text, "%.1f", s);
    return text;
}

std::string problemsText(const Findings& findings) {
    std::string text = line({"tabla", "fila", "columna", "valor", "problema"});
    for (const Problem& p : findings.problems)
        text += line({p.table, p.row, p.column, p.value, p.problem});
    return text;
}

std::string summaryText(const Findings& findings) {
    std::string text =
        line({"tabla", "leidas", "cargadas", "apartadas", "con_problemas", "segundos"});
    for (const TableSummary& t : findings.tables) {
        text += line({t.table, std::to_string(t.read), std::to_string(t.loaded),
                      std::to_string(t.setAside), std::to_string(t.refused), seconds(t.seconds)});
    }
    return text;
}

std::string stamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    // Fixed-width digits, so names sort by time. Two runs within the same second produce the same
    // stamp.
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

}  // namespace

// Only a comma, quote, CR or LF forces quoting. For example, a"b becomes "a""b" with the outer
// quotes added.
std::string csvField(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

ReportFiles writeReportFiles(const std::filesystem::path& folder, std::string_view sourceFile,
                             std::string_view database, const Findings& findings,
                             bool withProblems) {
    const std::string base = std::string(sourceFile) + "-" + std::string(database) + "-" + stamp();
    // Both texts are built once, outside the naming loop. The problems text stays empty when it
    // will not be written.
    const std::string problems = withProblems ? problemsText(findings) : std::string();
    const std::string summary = summaryText(findings);
    // Two runs in the same second: the second one's names take a number.
    for (int n = 1; n < 1000; ++n) {
        const std::string name = n == 1 ? base : base + "-" + std::to_string(n);
        ReportFiles files{withProblems ? folder / (name + ".csv") : std::filesystem::path(),
                          folder / (name + "-resumen.csv")};
        // The summary is written first, and if its name exists the whole pair moves on to the next
        // number.
        if (!writeNew(files.summary, summary)) continue;
        // If the report name is taken, the summary just written is removed so that it is not left
        // without its report. Errors from that removal are ignored.
        if (withProblems && !writeNew(files.problems, problems)) {
            std::error_code ignored;
            std::filesystem::remove(files.summary, ignored);
            continue;
        }
        return files;
    }
    // Reached only when all 999 name pairs are taken.
    throw std::runtime_error("No se pudo crear un informe nuevo en la carpeta \"" +
                             folder.string() + "\".");
}

std::string summaryTable(const Findings& findings) {
    const std::vector<std::string> header{"Tabla",     "Leídas",        "Cargadas",
                                          "Apartadas", "Con problemas", "Segundos"};
    std::vector<std::vector<std::string>> rows{header};
    for (const TableSummary& t : findings.tables) {
        rows.push_back({t.table, std::to_string(t.read), std::to_string(t.loaded),
                        std::to_string(t.setAside), std::to_string(t.refused), seconds(t.seconds)});
    }
    // Widths in characters: the texts are UTF-8.
    const auto width = [](const std::string& s) {
        // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx). "Leídas" is 7 bytes
        // but has width 6.
        return static_cast<std::size_t>(std::count_if(s.begin(), s.end(), [](char c) {
            return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        }));
    };
    // Each column's width is its widest cell, the header included.
    std::vector<std::size_t> widths(header.size(), 0);
    for (const auto& row : rows)
        for (std::size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], width(row[i]));
    std::string text;
    for (const auto& row : rows) {
        std::string out;
        for (std::size_t i = 0; i < row.size(); ++i) {
            // widths[i] is the column's maximum, so this subtraction never underflows.
            const std::string pad(widths[i] - width(row[i]), ' ');
            // The table's name to the left, the figures to the right.
            out += i == 0 ? row[i] + pad : "  " + pad + row[i];
        }
        text += out + "\n";
    }
    return text;
}

std::string firstProblems(const Findings& findings, std::size_t count) {
    std::string text;
    // Stops at whichever is smaller, `count` or the number of problems, so a count of zero gives
    // an empty text.
    for (std::size_t i = 0; i < findings.problems.size() && i < count; ++i) {
        const Problem& p = findings.problems[i];
        text += p.table;
        // The row and column parts are left out when empty, so a problem with neither prints as
        // "tabla: problema".
        if (!p.row.empty()) text += ", " + p.row;
        text += ": ";
        if (!p.column.empty()) text += p.column + ": ";
        text += p.problem + "\n";
    }
    return text;
}

}  // namespace crearbd::migration
