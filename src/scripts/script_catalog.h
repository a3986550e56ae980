#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace crearbd::platform {
class Credentials;
class OdbcConnection;
}  // namespace crearbd::platform

// The SQL the tool carries: one .sql file per query component under src/scripts,
// compiled in as Qt resources. A file's lines are the script's lines; a final newline
// ends the last line and adds none. A setting is put in where the script says
// {{ClaveRol}} (or another setting's name) as a quoted SQL literal.
namespace crearbd::scripts {

// The .sql files (names without ".sql") a component's script is made of, in order: its
// own file, then the files that continue it (QNueva goes on in QNueva_bitacora).
std::vector<std::string> scriptFiles(std::string_view component);

// The lines of a query component's script, UTF-8. Throws std::out_of_range when the
// component has no script, std::logic_error when a file that continues it is missing.
std::vector<std::string> scriptLines(std::string_view component);

// Whether `name` is one of the five settings a {{marker}} may name.
bool isSettingName(std::string_view name);

// The schema script component of a database name ("Corsal" -> "qCorsal"), matched exactly.
std::optional<std::string> schemaComponentFor(std::string_view database);

// What a {{marker}} of a script stands for, by the marker's name; std::nullopt when the
// script may not use that marker.
using MarkerValue = std::function<std::optional<std::string>(const std::string& name)>;

// Whether the script's comment lines (those whose first non-blank characters are "--")
// are kept. Dropped where the text goes through the driver's own statement parsing, which
// would read a quote inside a comment as the start of a literal.
enum class CommentLines { Keep, Drop };

// The text of a component's script: its lines joined with CR LF, every {{marker}}
// replaced by what `valueOf` gives for its name. Throws std::logic_error when a marker
// has no value (a fault of the script), and what scriptLines throws.
std::string fillScript(std::string_view component, const MarkerValue& valueOf,
                       CommentLines comments = CommentLines::Keep);

// The text sent to the server: the lines joined with CR LF, every {{Setting}} marker
// replaced by the setting's value as a quoted literal; {{ClaveRol}}, the password of the
// roles the scripts create, by a SCRAM-SHA-256 verifier of it (a fresh salt each time),
// never by the password itself. Throws SettingsError when a
// marked setting is missing, std::logic_error when a marker names no setting.
std::string renderScript(std::string_view component, const platform::Credentials& credentials);

// The same text with every setting shown as '********': what an error may show of it.
std::string maskedScript(std::string_view component);

// Runs a component's script as one command on a connection. A failure is raised with the
// server's text and the masked script, so that no setting reaches an error box or a log.
void executeScript(platform::OdbcConnection& connection, std::string_view component,
                   const platform::Credentials& credentials);

}  // namespace crearbd::scripts
