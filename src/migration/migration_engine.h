#pragma once

#include <filesystem>
#include <string>

namespace crearbd::platform {
class ActionView;
class DesktopSource;
}  // namespace crearbd::platform

namespace crearbd::migration {

// MigrarBase: replaces the contents of the database `name` ("Corsal" or "Empres") with
// the tables of the desktop `source`, inside one transaction on the superuser connection.
// The target tables are emptied (the schema's cascades empty their children), then each
// table of the plan is filled in order: in bulk, through a text file written into
// `bulkFolder` and loaded by the server's COPY, or row by row. On any failure the server
// is rolled back, "Error migrando la tabla <table>" is shown and the failure is raised
// again; the target then holds what it held before. The source is verified to be still the
// file that was checked before the first change and after the last table is read: a
// changed file stops the migration (DesktopError Changed) with the server as it was.
// Diagnostic "sql.txt" goes to the
// current working directory. False when the superuser connection did not open (its message
// has been shown and nothing changed); true when the migration ended.
bool migrarBase(platform::ActionView& view, const platform::DesktopSource& source,
                const std::string& name, const std::filesystem::path& bulkFolder);

}  // namespace crearbd::migration
