#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "migration/key_suspension.h"

namespace crearbd::interaction {
class Dialogs;
class Progress;
}  // namespace crearbd::interaction
namespace crearbd::odbc {
class SuperuserSession;
}
namespace crearbd::platform {
class DesktopSource;
}

namespace crearbd::migration {

// MigrarBase: replaces the contents of the database `name` ("Corsal" or "Empres") with
// the tables of the desktop `source`, inside one transaction on the superuser connection.
// One migration into a database at a time, from any machine (a lock of the server's), and
// one at a time into `bulkFolder` (BulkFolderLock): a migration that finds either held
// shows "Ya hay una migración en curso ..." and returns false, having changed nothing.
// The target tables are emptied (the schema's cascades empty their children; with
// `checks` AfterLoads, one TRUNCATE does it where that is exactly the same: TableEmptying),
// then each table of the plan is filled in order: in bulk, through a text file written into
// `bulkFolder` and loaded by the server's COPY (on a thread of its own, while the next
// table's file is written), or row by row. With `checks` AfterLoads the
// keys and indexes of the filled tables are taken off for the loads and put back after the
// last one (a key or constraint that no longer holds then fails the table it belongs to);
// PerRow keeps them in place. The source is verified to be still the file that was checked
// before the first change and after the last table is read: a changed file stops the
// migration (DesktopError Changed) with the server as it was. On any failure before the
// commit the server is rolled back, "Error migrando la tabla <table>" is shown and the
// failure is raised again; the target then holds what it held before. A connection lost
// during the commit itself is reported as an unknown outcome, with how to check it. Once
// committed the migration is done: a VACUUM that fails afterwards gets a message of its
// own. Diagnostic "sql.txt" goes to the current working directory. False when the
// superuser connection did not open or another migration holds the database or the folder
// (its message has been shown and nothing changed); true when the data was migrated.
// `beforeChange`, when given, runs once the connection is open and before the first change;
// what it raises stops the migration with nothing changed.
bool migrarBase(odbc::SuperuserSession& session, interaction::Progress& progress,
                interaction::Dialogs& dialogs, const platform::DesktopSource& source,
                const std::string& name, const std::filesystem::path& bulkFolder,
                IntegrityChecks checks = IntegrityChecks::AfterLoads,
                const std::function<void(const std::string&)>& beforeChange = {});

}  // namespace crearbd::migration
