#include "migration/migration_engine.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "migration/bulk_load_file.h"
#include "migration/key_suspension.h"
#include "migration/migration_plan.h"
#include "migration/source_preparation.h"
#include "platform/action_view.h"
#include "platform/desktop/desktop_database.h"
#include "platform/diagnostic_file.h"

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
void fillInBulk(platform::ActionView& view, const platform::DesktopDatabase& source,
                const std::string& database, const std::string& table,
                const std::filesystem::path& folder) {
    BulkLoadFile file(bulkLoadFilePath(folder, table));
    const auto records = openSourceQuery(source, database, table);
    view.setProgress(0);
    view.setStatusObject(table);
    view.update();
    view.setProgressMaximum(static_cast<long long>(records->recordCount()));
    const std::size_t written = file.write(*records, [&view](std::size_t) { view.stepProgress(); });
    if (written == 0) return;
    const std::string statement = copyStatement(table, file.path());
    platform::writeDiagnosticFile("sql.txt", statement);
    checkLoaded(table, view.conecPos().executeCountedBytes(statement), written);
}

// One table row by row: one insert prepared for the table, each value bound as a parameter
// in its text form, exactly as the bulk-load file would carry it (a NUL, which a PostgreSQL
// text cannot hold, is dropped; nothing else changes).
void fillByRows(platform::ActionView& view, const platform::DesktopDatabase& source,
                const std::string& database, const std::string& table) {
    const auto records = openSourceQuery(source, database, table);
    view.setProgressMaximum(static_cast<long long>(records->recordCount()));
    view.setProgress(0);
    view.setStatusObject(table);
    view.update();
    platform::PreparedInsert insert(view.conecPos(), table, records->fieldCount());
    std::vector<std::optional<std::string>> values(records->fieldCount());
    std::size_t read = 0;
    long long loaded = 0;
    for (; !records->eof(); records->next()) {
        for (std::size_t i = 0; i < values.size(); ++i) {
            std::string text;
            if (records->appendField(i, text)) {
                std::erase(text, '\0');
                values[i] = std::move(text);
            } else {
                values[i].reset();
            }
        }
        loaded += insert.execute(values);
        ++read;
        view.stepProgress();
    }
    checkLoaded(table, loaded, read);
}

}  // namespace

bool migrarBase(platform::ActionView& view, const platform::DesktopDatabase& source,
                const std::string& name, const std::filesystem::path& bulkFolder,
                IntegrityChecks checks) {
    const MigrationPlan plan = planFor(name);
    if (!view.conectarPos(name)) return false;
    auto& conecPos = view.conecPos();
    conecPos.begin();
    std::string currentTable;
    try {
        view.setStatus("Espere.", "Eliminando información.");
        view.update();
        conecPos.execute("set DateStyle to 'MDY'");
        for (const std::string& table : plan.tablesToEmpty)
            conecPos.execute("delete from " + table);
        checkSourcePatches(source, name);
        // After the deletes, whose cascades empty the child tables.
        const KeySuspension keys = checks == IntegrityChecks::AfterLoads
                                       ? KeySuspension::takeOff(conecPos, plan.tablesToFill)
                                       : KeySuspension();

        view.setStatusPhase("Migrando");
        for (const std::string& table : plan.tablesToFill) {
            currentTable = table;
            if (transferModeOf(table) == TransferMode::Row) {
                fillByRows(view, source, name, table);
            } else {
                fillInBulk(view, source, name, table, bulkFolder);
            }
        }
        keys.putBack(conecPos, [&currentTable](const std::string& table) { currentTable = table; });
        conecPos.commit();
        conecPos.execute("vacuum");

        view.setProgress(0);
        view.repaint();
        view.dialogs().message("Proceso terminado");
        view.update();
        view.setStatus("", "");
        return true;
    } catch (...) {
        if (conecPos.inTransaction()) {
            try {
                conecPos.rollback();
            } catch (...) {
                // The connection is gone: the server has rolled the transaction back itself.
            }
        }
        view.dialogs().message("Error migrando la tabla " + currentTable);
        throw;
    }
}

}  // namespace crearbd::migration
