#pragma once

#include <filesystem>
#include <string>

#include "migration/key_suspension.h"

namespace crearbd::platform {
class ActionView;
class DesktopDatabase;
}  // namespace crearbd::platform

namespace crearbd::migration {

// MigrarBase: replaces the contents of the database `name` ("Corsal" or "Empres") with
// the tables of the desktop `source`, inside one transaction on the superuser connection.
// The target tables are emptied (the schema's cascades empty their children), then each
// table of the plan is filled in order: in bulk, through a text file written into
// `bulkFolder` and loaded by the server's COPY, or row by row. On any failure the server
// is rolled back, "Error migrando la tabla <table>" is shown and the failure is raised
// again; the target then holds what it held before. Diagnostic "sql.txt" goes to the
// current working directory. With `checks` AfterLoads the keys and indexes of the filled
// tables are taken off for the loads and put back after the last one (a key or constraint
// that no longer holds then fails the table it belongs to); PerRow keeps them in place.
// False when the superuser connection did not open (its message has been shown and nothing
// changed); true when the migration ended.
bool migrarBase(platform::ActionView& view, const platform::DesktopDatabase& source,
                const std::string& name, const std::filesystem::path& bulkFolder,
                IntegrityChecks checks = IntegrityChecks::AfterLoads);

}  // namespace crearbd::migration
