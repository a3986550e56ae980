#include "migration/migration_engine.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "interaction/dialogs.h"
#include "interaction/progress.h"
#include "migration/bulk_folder_lock.h"
#include "migration/bulk_load_file.h"
#include "migration/constraint_problems.h"
#include "migration/key_suspension.h"
#include "migration/migration_plan.h"
#include "migration/row_screen.h"
#include "migration/source_preparation.h"
#include "migration/table_emptying.h"
#include "migration/target_table.h"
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

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One table's rows written to its bulk-load file; the file is null when the table has no
// rows. `written` is called after each batch (on this thread).
struct WrittenFile {
    std::unique_ptr<BulkLoadFile> file;
    std::size_t rows = 0;
};

WrittenFile writeBulkFile(interaction::Progress& progress, const platform::DesktopSource& source,
                          const std::string& database, const std::string& table,
                          const BulkFileTarget& target, const std::function<void()>& written,
                          TableSummary& summary, RowScreen* screen) {
    auto file =
        std::make_unique<BulkLoadFile>(bulkLoadFilePath(target.folder, table), target.reader);
    auto records = source.query(database, table, platform::reader::Form::CopyText);
    progress.setProgress(0);
    progress.setStatusObject(table);
    progress.paintStatus();
    progress.setProgressMaximum(static_cast<long long>(records.recordCount()));
    summary.setAside = summary.read - std::min(summary.read, records.recordCount());
    const auto step = [&progress, &written](std::size_t rows) {
        progress.stepProgress(static_cast<long long>(rows));
        written();
    };
    const std::size_t rows = file->write(records, step, screen);
    summary.loaded = rows;
    if (rows == 0) return {};
    return {std::move(file), rows};
}

// The server's COPY of one table's file, run on a thread of its own so that the next
// table's file is read and written meanwhile. Until the load has landed, that thread alone
// uses the connection; the file is deleted once the load has ended, loaded or not.
class LoadInFlight {
  public:
    LoadInFlight(platform::OdbcConnection& conecPos, std::string table, WrittenFile written,
                 std::string statement, TableSummary& summary,
                 std::chrono::steady_clock::time_point started)
        : table_(std::move(table)),
          summary_(summary),
          started_(started),
          written_(std::move(written)),
          loaded_(std::async(std::launch::async, [&conecPos, statement = std::move(statement)] {
              return conecPos.executeCountedBytes(statement);
          })) {}
    LoadInFlight(const LoadInFlight&) = delete;
    LoadInFlight& operator=(const LoadInFlight&) = delete;
    ~LoadInFlight() {
        if (loaded_.valid()) loaded_.wait();
    }

    const std::string& table() const { return table_; }
    bool ended() const {
        return loaded_.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }
    // Waits for the load; raises its failure, or a count of rows that is not the file's.
    void land() {
        checkLoaded(table_, loaded_.get(), written_.rows);
        summary_.seconds = secondsSince(started_);
    }

  private:
    std::string table_;
    TableSummary& summary_;
    std::chrono::steady_clock::time_point started_;
    WrittenFile written_;  // declared before the load: deleted after it has ended
    std::future<long long> loaded_;
};

// Waits for the load in flight, if any: a failure is the failure of its table, which the
// status shows again (the next table's file may be on it by then).
void land(std::optional<LoadInFlight>& inFlight, std::string& currentTable,
          interaction::Progress& progress) {
    if (!inFlight) return;
    const std::string current = currentTable;
    currentTable = inFlight->table();
    try {
        inFlight->land();
    } catch (...) {
        if (current != currentTable) {
            progress.setStatusObject(currentTable);
            progress.paintStatus();
        }
        throw;
    }
    inFlight.reset();
    currentTable = current;
}

// "Ya hay una migración en curso ...": another migration holds the target database or the
// bulk folder; nothing has changed.
struct MigrationRefused {
    std::string message;
};

// One migration into a database at a time, from this machine or any other: a lock of the
// server's, held by the transaction. Its key: the tool's own number ("CrBD" read as a 32-bit
// integer) and the database's oid.
void lockTarget(platform::OdbcConnection& conecPos, const std::string& name) {
    const auto taken = conecPos.query(
        "select pg_try_advisory_xact_lock(1131561540, (select oid::int from pg_database "
        "where datname = current_database()))::int");
    if (taken.rows().size() == 1 && taken.rows().front().front() == "1") return;
    throw MigrationRefused{"Ya hay una migración en curso hacia la base de datos " + name +
                           ". Espere a que termine."};
}

// One migration at a time writes into the bulk folder.
BulkFolderLock lockBulkFolder(const std::filesystem::path& folder) {
    auto lock = BulkFolderLock::take(folder);
    if (lock.held()) return lock;
    throw MigrationRefused{"Ya hay una migración en curso que usa la carpeta de carga \"" +
                           folder.string() + "\". Espere a que termine."};
}

// One table row by row: one insert prepared for the table, each value bound as a parameter
// in its text form, exactly as the bulk-load file would carry it (a NUL, which a PostgreSQL
// text cannot hold, is dropped; nothing else changes).
void fillByRows(platform::OdbcConnection& conecPos, interaction::Progress& progress,
                const platform::DesktopSource& source, const std::string& database,
                const std::string& table, TableSummary& summary, RowScreen* screen) {
    const auto started = std::chrono::steady_clock::now();
    auto records = source.query(database, table, platform::reader::Form::Fields);
    summary.setAside = summary.read - std::min(summary.read, records.recordCount());
    progress.setProgressMaximum(static_cast<long long>(records.recordCount()));
    progress.setProgress(0);
    progress.setStatusObject(table);
    progress.paintStatus();
    platform::PreparedInsert insert(conecPos, table, records.fieldCount());
    std::vector<std::optional<std::string>> values(records.fieldCount());
    std::size_t read = 0;
    std::size_t sent = 0;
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
        ++read;
        if (!screen || screen->screenRow(values, read)) {
            loaded += insert.execute(values);
            ++sent;
        }
        progress.stepProgress();
    }
    checkLoaded(table, loaded, sent);
    summary.loaded = sent;
    summary.seconds = secondsSince(started);
}

// A failure that took the session down (a connection error, class 08, or the server ending
// the session, 57P01 to 57P03) rather than an error the server answered with: during the
// commit, the server may or may not have committed.
bool connectionLost(const platform::DbError& e) {
    const std::string& state = e.sqlState();
    return state.rfind("08", 0) == 0 || state.rfind("57P0", 0) == 0;
}

// Each table's count of problems.
void countRefused(Findings& findings) {
    for (TableSummary& t : findings.tables) t.refused = 0;
    for (const Problem& p : findings.problems) findings.summaryOf(p.table).refused++;
}

// After the commit the data is migrated, whatever happens next.
void finishAfterCommit(platform::OdbcConnection& conecPos, interaction::Progress& progress,
                       interaction::Dialogs& dialogs, const std::string& name) {
    progress.setPhaseLine("VACUUM");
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
                IntegrityChecks checks,
                const std::function<void(const std::string&)>& beforeChange) {
    Findings findings;
    return migrarBase(session, progress, dialogs, source, name, bulkFolder, RunMode::Migrate,
                      findings, checks, beforeChange);
}

bool migrarBase(odbc::SuperuserSession& session, interaction::Progress& progress,
                interaction::Dialogs& dialogs, const platform::DesktopSource& source,
                const std::string& name, const std::filesystem::path& bulkFolder, RunMode mode,
                Findings& findings, IntegrityChecks checks,
                const std::function<void(const std::string&)>& beforeChange) {
    const bool checking = mode == RunMode::Check;
    // A check sees every row before the keys go back: they must come off for its loads.
    if (checking) checks = IntegrityChecks::AfterLoads;
    const MigrationPlan plan = planFor(name);
    if (!session.conectarPos(name)) return false;
    // What is migrated is what was checked: nothing changes on the server for a file that
    // has changed since it was chosen.
    source.verifyUnchanged();
    // A check changes nothing that lasts: only a migration needs a copy first.
    if (beforeChange && !checking) beforeChange(name);
    auto& conecPos = session.conecPos();
    std::string currentTable;
    bool committing = false;
    const std::string failure =
        checking ? "Error comprobando la tabla " : "Error migrando la tabla ";
    try {
        // Rolled back when anything below fails, before the message is shown.
        platform::Transaction transaction(conecPos);
        lockTarget(conecPos, name);
        const BulkFolderLock folderLock = lockBulkFolder(bulkFolder);
        // Before anything changes: a table of the file that its target cannot take.
        const auto targets = readTargetTables(conecPos, plan.tablesToFill);
        const std::vector<Problem> mismatches =
            columnMismatches(source, plan.tablesToFill, targets);
        if (!mismatches.empty() && !checking) {
            currentTable = mismatches.front().table;
            throw SourceMismatch("La tabla " + currentTable +
                                 " del fichero no se corresponde con la de PostgreSQL: " +
                                 mismatches.front().problem + ".");
        }
        findings.problems.insert(findings.problems.end(), mismatches.begin(), mismatches.end());
        const auto mismatched = [&mismatches](const std::string& table) {
            return std::any_of(mismatches.begin(), mismatches.end(),
                               [&table](const Problem& p) { return p.table == table; });
        };
        const ConstraintProblems constraints =
            checking ? ConstraintProblems::read(conecPos, plan.tablesToFill) : ConstraintProblems();
        progress.setStatus("Espere.", "Eliminando información.");
        progress.paintStatus();
        conecPos.execute("set DateStyle to 'MDY'");
        const BulkFileTarget target{bulkFolder, serverFileReader(conecPos)};
        const TableEmptying emptying = checks == IntegrityChecks::AfterLoads
                                           ? TableEmptying::inspect(conecPos, plan)
                                           : TableEmptying();
        KeySuspension keys;
        if (emptying.truncates()) {
            // Once the keys pointing into the tables are off, so that nothing else goes.
            keys = KeySuspension::takeOff(conecPos, plan.tablesToFill);
            emptying.empty(conecPos, plan);
        } else {
            // The deletes before the keys go: their cascades empty the child tables.
            emptying.empty(conecPos, plan);
            if (checks == IntegrityChecks::AfterLoads)
                keys = KeySuspension::takeOff(conecPos, plan.tablesToFill);
        }
        if (checking) constraints.takeOffChecks(conecPos);
        checkSourcePatches(source, name);

        progress.setStatusPhase("Migrando");
        // Declared after the transaction: a load still running ends before the rollback.
        std::optional<LoadInFlight> inFlight;
        const std::size_t count = plan.tablesToFill.size();
        // Every summary in place before the loads keep references to them.
        for (const std::string& table : plan.tablesToFill) findings.summaryOf(table);
        for (std::size_t index = 0; index < count; ++index) {
            const std::string& table = plan.tablesToFill[index];
            currentTable = table;
            TableSummary& summary = findings.summaryOf(table);
            const platform::DesktopTableInfo* info = source.table(table);
            summary.read = info ? static_cast<std::size_t>(info->rows) : 0;
            const auto found = targets.find(table);
            if (checking && (mismatched(table) || found == targets.end())) continue;
            std::optional<RowScreen> screen;
            if (checking) screen.emplace(table, found->second, findings.problems);
            RowScreen* screening = screen ? &*screen : nullptr;
            progress.setTablePosition(index + 1, count);
            const auto started = std::chrono::steady_clock::now();
            if (transferModeOf(table) == TransferMode::Row) {
                land(inFlight, currentTable, progress);
                fillByRows(conecPos, progress, source, name, table, summary, screening);
                continue;
            }
            // A load that failed meanwhile stops the reading at once.
            WrittenFile written = writeBulkFile(
                progress, source, name, table, target,
                [&] {
                    if (inFlight && inFlight->ended()) land(inFlight, currentTable, progress);
                },
                summary, screening);
            land(inFlight, currentTable, progress);
            if (!written.file) {
                summary.seconds = secondsSince(started);
                continue;
            }
            // A table truncated in this transaction takes its rows already frozen: VACUUM has
            // nothing left to do on them.
            std::string statement = copyStatement(table, written.file->path());
            if (emptying.truncated(table)) statement += " with (freeze)";
            platform::writeDiagnosticFile("sql.txt", statement);
            inFlight.emplace(conecPos, table, std::move(written), std::move(statement), summary,
                             started);
        }
        land(inFlight, currentTable, progress);
        if (checking) {
            // What putting the keys back would refuse, every row of it; then nothing is kept.
            currentTable.clear();
            progress.setPhaseLine("Buscando claves repetidas y referencias que no existen");
            constraints.find(conecPos, findings.problems);
            countRefused(findings);
            source.verifyUnchanged();
            return true;  // the transaction rolls everything back
        }
        progress.setPhaseLine("Restaurando claves e índices");
        keys.putBack(conecPos, [&currentTable](const std::string& table) { currentTable = table; });
        currentTable.clear();
        source.verifyUnchanged();  // every table came from the file that was checked
        committing = true;
        progress.setPhaseLine("Confirmando la transacción");
        transaction.commit();
    } catch (const MigrationRefused& refused) {
        dialogs.message(refused.message);
        return false;
    } catch (const platform::DbError& e) {
        if (committing && connectionLost(e)) {
            dialogs.message(
                "Se perdió la conexión con el servidor mientras se confirmaba la migración: no "
                "se sabe si la información quedó migrada. Compruebe el contenido de la base de "
                "datos " +
                name + " (por ejemplo, cuántas filas tienen sus tablas) antes de volver a migrar.");
        } else {
            dialogs.message(failure + currentTable);
        }
        throw;
    } catch (...) {
        dialogs.message(failure + currentTable);
        throw;
    }
    countRefused(findings);
    finishAfterCommit(conecPos, progress, dialogs, name);
    return true;
}

}  // namespace crearbd::migration
