#pragma once

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

#include "migration/findings.h"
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

// What a run of the migration does with what it loaded.
enum class RunMode {
    Migrate,  // commits it
    Check,    // finds every row the target would refuse, then rolls everything back
};

// A desktop table that does not match its target (another number of columns, a type that
// cannot hold its values): found before anything changes.
class SourceMismatch : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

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
// Before anything changes, a desktop table that does not match its target fails the
// migration (SourceMismatch). `beforeChange`, when given, runs once the connection is open
// and before the first change (never in a check); what it raises stops the migration with
// nothing changed.
bool migrarBase(odbc::SuperuserSession& session, interaction::Progress& progress,
                interaction::Dialogs& dialogs, const platform::DesktopSource& source,
                const std::string& name, const std::filesystem::path& bulkFolder,
                IntegrityChecks checks = IntegrityChecks::AfterLoads,
                const std::function<void(const std::string&)>& beforeChange = {});

// The same run in `mode`, noting each table's summary (rows read, loaded, set aside by the
// source rules, seconds) in `findings`. A check (RunMode::Check) does everything a migration
// does in one transaction and rolls it back, never committing: it notes every problem in
// `findings` instead of stopping at the first. A table that does not match its target; each
// value its column would refuse (RowScreen; the row is not sent); with the check constraints
// taken off for the loads and the keys kept off after them, every row that a key, unique
// index, foreign key or check constraint would refuse (ConstraintProblems). Its messages on
// a failure say "Error comprobando la tabla <table>"; it shows no "Proceso terminado". True
// when the check ran to its end, whatever it found.
bool migrarBase(odbc::SuperuserSession& session, interaction::Progress& progress,
                interaction::Dialogs& dialogs, const platform::DesktopSource& source,
                const std::string& name, const std::filesystem::path& bulkFolder, RunMode mode,
                Findings& findings, IntegrityChecks checks = IntegrityChecks::AfterLoads,
                const std::function<void(const std::string&)>& beforeChange = {});

}  // namespace crearbd::migration
