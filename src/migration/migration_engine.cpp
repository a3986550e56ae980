#include "migration/migration_engine.h"

#include <optional>
#include <stdexcept>
#include <vector>

#include "migration/bulk_load_file.h"
#include "migration/migration_plan.h"
#include "migration/source_preparation.h"
#include "platform/action_view.h"
#include "platform/desktop/desktop_source.h"
#include "platform/diagnostic_file.h"

namespace crearbd::migration {
namespace {

// One table through its bulk-load file and the server's COPY. The file is gone when this
// returns, loaded or not.
void fillInBulk(platform::ActionView& view, const platform::DesktopSource& source,
                const std::string& database, const std::string& table,
                const std::filesystem::path& folder) {
    BulkLoadFile file(bulkLoadFilePath(folder, table));
    auto records = source.query(database, table, platform::reader::Form::CopyText);
    view.setProgress(0);
    view.setStatusObject(table);
    view.update();
    view.setProgressMaximum(static_cast<long long>(records.recordCount()));
    const auto step = [&view](std::size_t rows) {
        view.stepProgress(static_cast<long long>(rows));
    };
    if (file.write(records, step) == 0) return;
    const std::string statement = copyStatement(table, file.path());
    platform::writeDiagnosticFile("sql.txt", statement);
    view.conecPos().executeBytes(statement);
}

// One table row by row, each value bound as a parameter in its text form.
void fillByRows(platform::ActionView& view, const platform::DesktopSource& source,
                const std::string& database, const std::string& table) {
    auto records = source.query(database, table, platform::reader::Form::Fields);
    view.setProgressMaximum(static_cast<long long>(records.recordCount()));
    view.setProgress(0);
    view.setStatusObject(table);
    view.update();
    std::vector<std::optional<std::string>> values(records.fieldCount());
    for (; !records.eof(); records.next()) {
        for (std::size_t i = 0; i < values.size(); ++i) {
            std::string text;
            values[i] =
                records.appendField(i, text) ? std::optional(std::move(text)) : std::nullopt;
        }
        view.conecPos().insertRow(table, values);
        view.stepProgress();
    }
}

}  // namespace

bool migrarBase(platform::ActionView& view, const platform::DesktopSource& source,
                const std::string& name, const std::filesystem::path& bulkFolder) {
    const MigrationPlan plan = planFor(name);
    if (!view.conectarPos(name)) return false;
    // What is migrated is what was checked: nothing changes on the server for a file that
    // has changed since it was chosen.
    source.verifyUnchanged();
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

        view.setStatusPhase("Migrando");
        for (const std::string& table : plan.tablesToFill) {
            currentTable = table;
            if (transferModeOf(table) == TransferMode::Row) {
                fillByRows(view, source, name, table);
            } else {
                fillInBulk(view, source, name, table, bulkFolder);
            }
        }
        currentTable.clear();
        source.verifyUnchanged();  // every table came from the file that was checked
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
