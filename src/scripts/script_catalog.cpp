#include "scripts/script_catalog.h"

#include <QFile>
#include <array>
#include <stdexcept>
#include <utility>

#include "platform/credentials.h"
#include "platform/db_error.h"
#include "platform/odbc_connection.h"
#include "platform/scram_verifier.h"

namespace crearbd::scripts {
namespace {

// Schema scripts by exact database name.
constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kSchemaScripts = {{
    {"Exportar", "qExportar"},
    {"Corsal", "qCorsal"},
    {"Empres", "qEmpres"},
    {"Ex_brena", "qEx_brena"},
    {"Brena", "qBrena"},
}};

// A component whose script is written in several files, joined in this order.
constexpr std::array<std::pair<std::string_view, std::string_view>, 1> kContinuations = {{
    {"QNueva", "QNueva_bitacora"},
}};

// Appends the lines of one .sql file. False when the catalogue has no such file.
bool appendFile(std::string_view name, std::vector<std::string>& lines) {
    QFile file(QStringLiteral(":/sql/") + QString::fromUtf8(name.data(), name.size()) +
               QStringLiteral(".sql"));
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray content = file.readAll();
    std::string text(content.constData(), static_cast<std::size_t>(content.size()));
    std::size_t start = 0;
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

}  // namespace

std::vector<std::string> scriptFiles(std::string_view component) {
    std::vector<std::string> files{std::string(component)};
    for (const auto& [first, next] : kContinuations) {
        if (first == component) files.emplace_back(next);
    }
    return files;
}

std::vector<std::string> scriptLines(std::string_view component) {
    std::vector<std::string> lines;
    const std::vector<std::string> files = scriptFiles(component);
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
    for (const auto& [name, component] : kSchemaScripts) {
        if (name == database) return std::string(component);
    }
    return std::nullopt;
}

std::string quoteLiteral(std::string_view value) {
    const bool backslash = value.find('\\') != std::string_view::npos;
    std::string out = backslash ? "E'" : "'";
    for (const char c : value) {
        if (c == '\'' || (backslash && c == '\\')) out += c;
        out += c;
    }
    out += '\'';
    return out;
}

namespace {

// The script's text with each {{Setting}} marker replaced by what `valueOf` gives.
template <class ValueOf>
std::string expand(std::string_view component, ValueOf valueOf) {
    std::string text;
    for (const std::string& line : scriptLines(component)) {
        if (!text.empty()) text += "\r\n";
        text += line;
    }
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t open = text.find("{{", pos);
        const std::size_t close = open == std::string::npos ? open : text.find("}}", open + 2);
        if (close == std::string::npos) {
            out.append(text, pos, std::string::npos);
            break;
        }
        out.append(text, pos, open - pos);
        const std::string name = text.substr(open + 2, close - open - 2);
        // A marker that names no setting is a fault of the script, not of the settings.
        if (!isSettingName(name)) {
            throw std::logic_error("El guion SQL " + std::string(component) +
                                   " usa la marca desconocida {{" + name + "}}.");
        }
        out += valueOf(name);
        pos = close + 2;
    }
    return out;
}

}  // namespace

std::string renderScript(std::string_view component, const platform::Credentials& credentials) {
    return expand(component, [&](const std::string& name) {
        const std::string& value = credentials.require(name);
        // The role password only ever makes roles: what the script keeps is its verifier.
        return quoteLiteral(
            name == platform::Credentials::kClaveRol ? platform::ScramVerifier::of(value) : value);
    });
}

std::string maskedScript(std::string_view component) {
    return expand(component, [](const std::string&) { return std::string("'********'"); });
}

void executeScript(platform::OdbcConnection& connection, std::string_view component,
                   const platform::Credentials& credentials) {
    const std::string text = renderScript(component, credentials);
    try {
        connection.execute(text);
    } catch (const platform::DbError& e) {
        throw platform::DbError(e.serverText(), e.sqlState(), maskedScript(component));
    }
}

}  // namespace crearbd::scripts
