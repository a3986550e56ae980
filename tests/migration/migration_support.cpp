/*
 * Reads whole databases back as sorted text rows, works out what each target table should hold
 * from a source description, and drives the migration engine without the window. snapshot calls
 * tableRows for each table. tableRows builds a select list from the table's columns, reads it
 * through serverRows, and converts every present cell from Windows-1252 to UTF-8. expectedRows
 * builds matching sorted rows from the source side, turning nulls in zeroPatchedColumns into "0",
 * so expectMigrated can compare the two sides with ==. RecordingView records per-table progress
 * from the engine's status and progress calls, and EngineMigration runs a whole migration in its
 * constructor.
 */
#include "migration_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "migration/migration_engine.h"
#include "migration/migration_plan.h"
#include "odbc/server_attributes.h"
#include "platform/desktop/desktop_source.h"
#include "platform/sql_text.h"
#include "platform/win1252.h"
#include "support/text_case.h"

namespace crearbd::test {

namespace fs = std::filesystem;

// Creates root/sub first, with no error if it already exists, so callers can write to the returned
// path directly; the file itself is not created here.
fs::path SourceFolder::path(const std::string& sub, const std::string& file) const {
    fs::create_directories(root_.path() / sub);
    return root_.path() / sub / file;
}

// Each column is passed alone to serverSelectList and the results are joined with ", ", so the
// select list keeps the order that columnsOf returns.
std::vector<Row> tableRows(platform::OdbcConnection& c, const std::string& table) {
    std::string list;
    for (const auto& col : columnsOf(c, table)) {
        if (!list.empty()) list += ", ";
        list += serverBytesOf(tarvo::serverSelectList({{col.name, col.type}}));
    }
    // Read through psql: the values as the server holds them, not as the driver shows them.
    const std::string database = queryValue(c, "select current_database()").value();
    auto rows = serverRows(database, "select " + list + " from " + platform::quoteIdent(table));
    for (auto& row : rows) {
        for (auto& cell : row) {
            // Null cells stay empty and only present text is converted, so a null and an empty
            // string remain different when rows are compared.
            if (cell) cell = platform::win1252::toUtf8(*cell);
        }
    }
    // Sorting makes the result independent of the order in which the server returns rows;
    // expectedRows sorts its rows the same way so the two can be compared with ==.
    std::sort(rows.begin(), rows.end());
    return rows;
}

Snapshot snapshot(const std::string& database) {
    auto c = connectSuperuser(database);
    Snapshot all;
    // One superuser connection serves every table; the keys are the names that tablesOf returns,
    // which expectMigrated matches against lower-cased plan names.
    for (const auto& table : tablesOf(*c)) all[table] = tableRows(*c, table);
    return all;
}

// A function-local static is built once on first use and returned by reference, so the iterator
// kept in expectedRows stays valid for the whole loop.
const std::map<std::string, std::set<std::string>>& zeroPatchedColumns() {
    static const std::map<std::string, std::set<std::string>> columns = {
        {"contrato", {"consecutivo"}},
        {"foliar",
         {"consecutivo", "lecturaactual", "lecturaanterior", "consumo", "importeacu",
          "importealc"}},
        {"cuentasxcobrar",
         {"conttotal", "conthasta30", "conthasta60", "conthasta90", "conthasta120", "contmas120"}},
    };
    return columns;
}

std::vector<Row> expectedRows(const tarvo::SourceTable& source,
                              bool (*skip)(const tarvo::SourceTable&,
                                           const std::vector<tarvo::Value>&)) {
    // Keys are lower case, so the source name is lower-cased before the lookup; a table that is
    // not listed leaves patched at end(), and no cell of it is patched.
    const auto patched = zeroPatchedColumns().find(lowerCase(source.name));
    std::vector<Row> rows;
    for (const auto& values : source.rows) {
        // A null skip keeps every row.
        if (skip && skip(source, values)) continue;
        Row row = tarvo::serverRow(source, values);
        if (patched != zeroPatchedColumns().end()) {
            for (std::size_t i = 0; i < row.size(); ++i) {
                // Only null cells of listed columns become "0"; the column name is lower-cased
                // too, so Contrato's "Consecutivo" matches "consecutivo". This relies on row
                // having one cell per source column, in the same order.
                if (!row[i] && patched->second.count(lowerCase(source.columns[i].name)) != 0)
                    row[i].emplace("0");
            }
        }
        rows.push_back(std::move(row));
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

std::string serverToday() {
    // Uses the postgres database so the date does not depend on any test database; the text format
    // matches the date cell expected in recibo_pago.
    auto c = connectSuperuser("postgres");
    return queryValue(*c, "select to_char(current_date, 'YYYY-MM-DD')").value();
}

std::vector<std::string> bulkFilesIn(const fs::path& folder,
                                     const std::vector<std::string>& tables) {
    std::vector<std::string> found;
    for (const auto& t : tables) {
        // Returns only the names whose file exists, in the order of tables; an empty result means
        // no bulk file was left behind.
        if (fs::exists(folder / (t + ".txt"))) found.push_back(t + ".txt");
    }
    return found;
}

void RecordingView::setStatus(const std::string& a, const std::string& b) {
    l1 = a;
    l2 = b;
    // l1 and l2 keep only the latest pair, while statuses keeps every pair in call order.
    statuses.emplace_back(a, b);
}

// A table in bulk shows its name before the bar's maximum; a table in rows, after.
void RecordingView::setStatusObject(const std::string& b) {
    l2 = b;
    // A row-mode table's maximum was set before its name, so it is taken from maximum_ now. A bulk
    // table starts at -1 with maximumShown_ false, and the next setProgressMaximum fills it in.
    // Example: bulk table named, then setProgressMaximum(500) gives maximum 500.
    const bool rows = migration::transferModeOf(b) == migration::TransferMode::Row;
    tables.push_back({b, rows ? maximum_ : -1, position_});
    maximumShown_ = rows;
}

void RecordingView::setProgressMaximum(long long maximum) {
    maximum_ = maximum;
    // Only the first maximum after a bulk table's name is stored; later calls only update
    // maximum_. With no table named yet, nothing is recorded.
    if (!tables.empty() && !maximumShown_) {
        tables.back().maximum = maximum;
        maximumShown_ = true;
    }
}

void RecordingView::setProgress(long long position) {
    position_ = position;
    // reached keeps the highest position seen for the current table, so a bar that is reset
    // afterwards does not lose its peak.
    if (!tables.empty()) tables.back().reached = std::max(tables.back().reached, position);
}

void RecordingView::stepProgress(long long amount) { setProgress(position_ + amount); }

// Matches the exact, case-sensitive name and returns the first entry; throws out_of_range if the
// engine never named that table.
const RecordingView::TableProgress& RecordingView::of(const std::string& table) const {
    for (const auto& t : tables) {
        if (t.table == table) return t;
    }
    throw std::out_of_range("la tabla " + table + " no se mostró");
}

std::string desktopPassword(const std::string& database) {
    // The key is built from the database name, e.g. "Empres" gives "ClaveEmpresMdb".
    return testCredentials().require("Clave" + database + "Mdb");
}

EngineMigration::EngineMigration(const std::string& database,
                                 const std::function<void(const fs::path&)>& write) {
    const fs::path file = folder_.path(database, database + ".mdb");
    write(file);
    // All members, including work_, are constructed before this body runs, so the migration starts
    // inside the test's own working folder, and sql.txt goes there.
    migrateWithEngine(view_, file, desktopPassword(database), database);
}

// The lambda captures source by reference; this is fine because it is only called during the
// delegated constructor.
EngineMigration::EngineMigration(const std::string& database, const tarvo::SourceFile& source)
    : EngineMigration(database, [&](const fs::path& file) { source.write(file); }) {}

std::string EngineMigration::sqlFile() const { return readFile(work_.path() / "sql.txt"); }

// Resolves /proc/self/exe, a Linux-only path; its parent is the folder of the running test binary.
fs::path bulkFolder() { return fs::read_symlink("/proc/self/exe").parent_path(); }

void migrateWithEngine(RecordingView& view, const fs::path& file, const std::string& password,
                       const std::string& database, migration::IntegrityChecks checks) {
    // Opening the desktop file with its password comes first, so a failure to open it propagates
    // before the engine is called.
    const auto desktop = platform::DesktopSource::open(file.string(), password);
    migration::migrarBase(view.session, view, view.scripted, desktop, database, bulkFolder(),
                          checks);
}

bool orphanFoliar(const tarvo::SourceTable& table, const std::vector<tarvo::Value>& row) {
    if (table.name != "Foliar") return false;
    // Assumes the row has an idoficina column holding an integer.
    const auto office = row[table.column("idoficina")].integerValue();
    const auto orphans = tarvo::empresOrphanOffices();
    return std::find(orphans.begin(), orphans.end(), office) != orphans.end();
}

void expectMigrated(const std::string& database, const tarvo::SourceFile& source,
                    const Snapshot& before,
                    bool (*skip)(const tarvo::SourceTable&, const std::vector<tarvo::Value>&)) {
    std::vector<std::string> filled;
    // Plan names are lower-cased so they match the snapshot's keys.
    for (const auto& name : migration::planFor(database).tablesToFill)
        filled.push_back(lowerCase(name));
    const auto after = snapshot(database);
    // A different table count stops the test before the per-table checks, which look tables up in
    // before.
    ASSERT_EQ(after.size(), before.size());
    for (const auto& [table, rows] : after) {
        // Corsal's voucher tables are checked against fixed contents instead of the source: one
        // voucher dated by the server's today, and an empty detail table.
        if (database == "Corsal" && table == "recibo_pago") {
            EXPECT_EQ(rows, (std::vector<Row>{
                                {"32", "2", "2", serverToday(), "2023", "0", "0", "0", "false"}}));
        } else if (database == "Corsal" && table == "recibo_pago_d") {
            EXPECT_EQ(rows, std::vector<Row>{});
        } else if (std::find(filled.begin(), filled.end(), table) != filled.end()) {
            EXPECT_EQ(rows, expectedRows(source.table(table), skip)) << table;
        } else {
            // Seeded reference tables, export tables: untouched.
            EXPECT_EQ(rows, before.at(table)) << table;
        }
    }
}

}  // namespace crearbd::test
