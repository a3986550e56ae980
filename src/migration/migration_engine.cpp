#include "migration/migration_engine.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "interaction/dialogs.h"
#include "interaction/progress.h"
#include "migration/bulk_load_file.h"
#include "migration/key_suspension.h"
#include "migration/migration_plan.h"
#include "migration/source_preparation.h"
#include "odbc/superuser_session.h"
#include "platform/db_error.h"
#include "platform/desktop/desktop_source.h"
#include "platform/diagnostic_file.h"
#include "platform/sql_text.h"
#include "platform/transaction.h"

namespace crearbd::migration {
namespace {

// The rows the server took must be the rows read from the desktop file: a trigger that
// leaves rows out, or a file that ends early, fails the table.
void checkLoaded(const std::string& table, long long loaded, std::size_t read) {
    if (loaded == static_cast<long long>(read)) return;
    throw std::runtime_error("El servidor cargó " + std::to_string(loaded) + " filas en la tabla " +
                             table + " y se leyeron " + std::to_string(read) +
                             " del fichero de origen.");
}

// One table through its bulk-load file and the server's COPY. The file is gone when this
// returns, loaded or not.
void fillInBulk(platform::OdbcConnection& conecPos, interaction::Progress& progress,
                const platform::DesktopSource& source, const std::string& database,
                const std::string& table, const BulkFileTarget& target) {
    BulkLoadFile file(bulkLoadFilePath(target.folder, table), target.reader);
    auto records = source.query(database, table, platform::reader::Form::CopyText);
    progress.setProgress(0);
    progress.setStatusObject(table);
    progress.paintStatus();
    progress.setProgressMaximum(static_cast<long long>(records.recordCount()));
    const auto step = [&progress](std::size_t rows) {
        progress.stepProgress(static_cast<long long>(rows));
    };
    const std::size_t written = file.write(records, step);
    if (written == 0) return;
    const std::string statement = copyStatement(table, file.path());
    platform::writeDiagnosticFile("sql.txt", statement);
    checkLoaded(table, conecPos.executeCountedBytes(statement), written);
}

// One table row by row: one insert prepared for the table, each value bound as a parameter
// in its text form, exactly as the bulk-load file would carry it (a NUL, which a PostgreSQL
// text cannot hold, is dropped; nothing else changes).
void fillByRows(platform::OdbcConnection& conecPos, interaction::Progress& progress,
                const platform::DesktopSource& source, const std::string& database,
                const std::string& table) {
    auto records = source.query(database, table, platform::reader::Form::Fields);
    progress.setProgressMaximum(static_cast<long long>(records.recordCount()));
    progress.setProgress(0);
    progress.setStatusObject(table);
    progress.paintStatus();
    platform::PreparedInsert insert(conecPos, table, records.fieldCount());
    std::vector<std::optional<std::string>> values(records.fieldCount());
    std::size_t read = 0;
    long long loaded = 0;
    for (; !records.eof(); records.next()) {
        for (std::size_t i = 0; i < values.size(); ++i) {
            std::string text;
            if (records.appendField(i, text)) {
                std::erase(text, '\0');
                values[i] = std::move(text);
            } else {
                values[i].reset();
            }
        }
        loaded += insert.execute(values);
        ++read;
        progress.stepProgress();
    }
    checkLoaded(table, loaded, read);
}

// A failure that took the session down (a connection error, class 08, or the server ending
// the session, 57P01 to 57P03) rather than an error the server answered with: during the
// commit, the server may or may not have committed.
bool connectionLost(const platform::DbError& e) {
    const std::string& state = e.sqlState();
    return state.rfind("08", 0) == 0 || state.rfind("57P0", 0) == 0;
}

// After the commit the data is migrated, whatever happens next.
void finishAfterCommit(platform::OdbcConnection& conecPos, interaction::Progress& progress,
                       interaction::Dialogs& dialogs, const std::string& name) {
    try {
        conecPos.execute("vacuum");
    } catch (const std::exception& e) {
        dialogs.message(
            "La información quedó migrada, pero no se pudo ejecutar VACUUM en la base "
            "de datos " +
            name + ". Ejecútelo más tarde.\n" + e.what());
    }
    progress.setProgress(0);
    progress.paintWindow();
    dialogs.message("Proceso terminado");
    progress.paintStatus();
    progress.setStatus("", "");
}

}  // namespace

bool migrarBase(odbc::SuperuserSession& session, interaction::Progress& progress,
                interaction::Dialogs& dialogs, const platform::DesktopSource& source,
                const std::string& name, const std::filesystem::path& bulkFolder,
                IntegrityChecks checks) {
    const MigrationPlan plan = planFor(name);
    if (!session.conectarPos(name)) return false;
    // What is migrated is what was checked: nothing changes on the server for a file that
    // has changed since it was chosen.
    source.verifyUnchanged();
    auto& conecPos = session.conecPos();
    std::string currentTable;
    bool committing = false;
    try {
        // Rolled back when anything below fails, before the message is shown.
        platform::Transaction transaction(conecPos);
        progress.setStatus("Espere.", "Eliminando información.");
        progress.paintStatus();
        conecPos.execute("set DateStyle to 'MDY'");
        const BulkFileTarget target{bulkFolder, serverFileReader(conecPos)};
        for (const std::string& table : plan.tablesToEmpty)
            conecPos.execute("delete from " + platform::quoteFoldedIdent(table));
        checkSourcePatches(source, name);
        // After the deletes, whose cascades empty the child tables.
        const KeySuspension keys = checks == IntegrityChecks::AfterLoads
                                       ? KeySuspension::takeOff(conecPos, plan.tablesToFill)
                                       : KeySuspension();

        progress.setStatusPhase("Migrando");
        for (const std::string& table : plan.tablesToFill) {
            currentTable = table;
            if (transferModeOf(table) == TransferMode::Row) {
                fillByRows(conecPos, progress, source, name, table);
            } else {
                fillInBulk(conecPos, progress, source, name, table, target);
            }
        }
        keys.putBack(conecPos, [&currentTable](const std::string& table) { currentTable = table; });
        currentTable.clear();
        source.verifyUnchanged();  // every table came from the file that was checked
        committing = true;
        transaction.commit();
    } catch (const platform::DbError& e) {
        if (committing && connectionLost(e)) {
            dialogs.message(
                "Se perdió la conexión con el servidor mientras se confirmaba la migración: no "
                "se sabe si la información quedó migrada. Compruebe el contenido de la base de "
                "datos " +
                name + " (por ejemplo, cuántas filas tienen sus tablas) antes de volver a migrar.");
        } else {
            dialogs.message("Error migrando la tabla " + currentTable);
        }
        throw;
    } catch (...) {
        dialogs.message("Error migrando la tabla " + currentTable);
        throw;
    }
    finishAfterCommit(conecPos, progress, dialogs, name);
    return true;
}

}  // namespace crearbd::migration
