/*
 * Turns a component's SQL script, kept as Qt resources, into text to run. scriptLines reads the
 * component's file and any continuation files, in order. fillScript joins the lines with CRLF and
 * replaces each {{name}} marker through a lookup. renderScript fills the markers with quoted
 * setting values, giving the role password as its SCRAM verifier, while maskedScript fills the
 * same markers with asterisks. executeScript runs the rendered text and, on a database error, puts
 * only the masked text in the error.
 */
#include "scripts/script_catalog.h"

#include <QFile>
#include <array>
#include <stdexcept>
#include <utility>

#include "platform/credentials.h"
#include "platform/db_error.h"
#include "platform/odbc_connection.h"
#include "platform/scram_verifier.h"
#include "platform/sql_text.h"
#include "product/databases.h"

namespace crearbd::scripts {
namespace {

// A component whose script is written in several files, joined in this order.
constexpr std::array<std::pair<std::string_view, std::string_view>, 1> kContinuations = {{
    {"QNueva", "QNueva_bitacora"},
}};

// Appends the lines of one .sql file. False when the catalogue has no such file.
bool appendFile(std::string_view name, std::vector<std::string>& lines) {
    // Read from the program's Qt resources under :/sql/, not from disk.
    QFile file(QStringLiteral(":/sql/") + QString::fromUtf8(name.data(), name.size()) +
               QStringLiteral(".sql"));
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray content = file.readAll();
    std::string text(content.constData(), static_cast<std::size_t>(content.size()));
    std::size_t start = 0;
    // Splits on '\n' and strips one trailing '\r', so "a\r\nb\n" gives a and b. A final newline
    // adds no empty line, but empty lines inside the file are kept.
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return true;
}

// Whether the line is an SQL comment line: "--" after blanks, if any.
bool commentLine(const std::string& line) {
    const auto first = line.find_first_not_of(" \t");
    // A blank line is not a comment; "  -- x" is.
    return first != std::string::npos && line.compare(first, 2, "--") == 0;
}

}  // namespace

std::vector<std::string> scriptFiles(std::string_view component) {
    std::vector<std::string> files{std::string(component)};
    for (const auto& [first, next] : kContinuations) {
        // Continuations follow the component in table order, and a component that is not listed
        // has only its own file.
        if (first == component) files.emplace_back(next);
    }
    return files;
}

std::vector<std::string> scriptLines(std::string_view component) {
    std::vector<std::string> lines;
    const std::vector<std::string> files = scriptFiles(component);
    // A missing first file means the component does not exist and throws out_of_range; a missing
    // continuation throws logic_error instead.
    if (!appendFile(files.front(), lines)) {
        throw std::out_of_range("No existe el guion SQL " + std::string(component) + ".");
    }
    // A part that is missing would silently shorten the script: the build is broken.
    for (std::size_t i = 1; i < files.size(); ++i) {
        if (!appendFile(files[i], lines)) {
            throw std::logic_error("Falta el fichero " + files[i] + ".sql del guion SQL " +
                                   std::string(component) + ".");
        }
    }
    return lines;
}

bool isSettingName(std::string_view name) {
    for (const char* setting : platform::Credentials::kNames) {
        if (name == setting) return true;
    }
    return false;
}

std::optional<std::string> schemaComponentFor(std::string_view database) {
    const product::Database* found = product::findDatabase(database);
    if (!found) return std::nullopt;
    return std::string(found->schemaScript);
}

std::string fillScript(std::string_view component, const MarkerValue& valueOf,
                       CommentLines comments) {
    std::string text;
    bool firstLine = true;
    for (const std::string& line : scriptLines(component)) {
        // With CommentLines::Drop, comment lines are left out before joining, so markers inside
        // them are never looked up.
        if (comments == CommentLines::Drop && commentLine(line)) continue;
        if (!firstLine) text += "\r\n";
        firstLine = false;
        text += line;
    }
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t open = text.find("{{", pos);
        // An opening {{ with no }} after it is copied as plain text, as is everything after the
        // last marker.
        const std::size_t close = open == std::string::npos ? open : text.find("}}", open + 2);
        if (close == std::string::npos) {
            out.append(text, pos, std::string::npos);
            break;
        }
        out.append(text, pos, open - pos);
        // The name is taken exactly as written between the braces, blanks included. Values go into
        // `out`, not back into `text`, so a value that holds {{ is never read as a marker.
        const std::string name = text.substr(open + 2, close - open - 2);
        // A marker with no value is a fault of the script, not of what fills it.
        const std::optional<std::string> value = valueOf(name);
        if (!value) {
            throw std::logic_error("El guion SQL " + std::string(component) +
                                   " usa la marca desconocida {{" + name + "}}.");
        }
        out += *value;
        pos = close + 2;
    }
    return out;
}

std::string renderScript(std::string_view component, const platform::Credentials& credentials) {
    return fillScript(component, [&](const std::string& name) -> std::optional<std::string> {
        // Only names of credentials settings count as markers; any other name makes fillScript
        // throw.
        if (!isSettingName(name)) return std::nullopt;
        const std::string& value = credentials.require(name);
        // The role password only ever makes roles: what the script keeps is its verifier.
        return platform::quoteLiteral(
            name == platform::Credentials::kClaveRol ? platform::ScramVerifier::of(value) : value);
    });
}

std::string maskedScript(std::string_view component) {
    return fillScript(component, [](const std::string& name) -> std::optional<std::string> {
        if (!isSettingName(name)) return std::nullopt;
        // Uses the same markers as renderScript, so a script that renders also masks, and the
        // masked text holds no setting's value.
        return "'********'";
    });
}

void executeScript(platform::OdbcConnection& connection, std::string_view component,
                   const platform::Credentials& credentials) {
    const std::string text = renderScript(component, credentials);
    try {
        // The rendered text holds setting values. On failure, the error is rebuilt from the
        // server's text and SQL state, with the masked script as its script text.
        connection.execute(text);
    } catch (const platform::DbError& e) {
        throw platform::DbError(e.serverText(), e.sqlState(), maskedScript(component));
    }
}

}  // namespace crearbd::scripts
