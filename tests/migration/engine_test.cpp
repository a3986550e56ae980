// The migration engine driven without the window, and the sources the other tests and
// the benchmark use, checked against the installed schemas.

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <utility>

#include "migration/migration_engine.h"
#include "migration/migration_plan.h"
#include "migration_support.h"
#include "platform/desktop/desktop_source.h"
#include "support/text_case.h"

using namespace crearbd;
using namespace crearbd::test;
using tarvo::ColumnType;

namespace {

// The Jet types an office's file may keep for a column of each PostgreSQL type.
bool fits(ColumnType jet, int length, const std::string& target) {
    // Each PostgreSQL type name maps to the Jet types it accepts. Only smallint takes two integer
    // widths, Integer or Byte, and integer takes only Long.
    if (target == "smallint") return jet == ColumnType::Integer || jet == ColumnType::Byte;
    if (target == "integer") return jet == ColumnType::Long;
    if (target == "text") return jet == ColumnType::Memo;
    if (target == "boolean") return jet == ColumnType::Boolean;
    if (target == "date") return jet == ColumnType::DateTime;
    if (target == "double precision") return jet == ColumnType::Double;
    if (target == "numeric")
        return jet == ColumnType::Currency || jet == ColumnType::Double ||
               jet == ColumnType::Single || jet == ColumnType::Numeric;
    // A varchar target also fixes the length. A Text column of length 30 fits only "character
    // varying(30)", so a Text of 50 against varchar(30) fails. Any target type not listed here
    // never fits.
    if (target.rfind("character varying(", 0) == 0)
        return jet == ColumnType::Text &&
               target == "character varying(" + std::to_string(length) + ")";
    return false;
}

// Checks two directions. Every table the plan fills must have a layout, compared lowercased. Every
// layout must match its target table column for column, in order, by lowercased name and fitting
// type.
void expectLayoutsMatch(const std::string& database,
                        const std::vector<tarvo::SourceTable>& layouts) {
    auto c = connectSuperuser(database);
    const auto plan = migration::planFor(database);
    std::vector<std::string> laidOut;
    for (const auto& t : layouts) laidOut.push_back(lowerCase(t.name));
    for (const auto& entry : plan.tablesToFill) {
        EXPECT_NE(std::find(laidOut.begin(), laidOut.end(), lowerCase(entry)), laidOut.end())
            << "falta la tabla " << entry;
    }
    for (const auto& t : layouts) {
        const auto target = columnsOf(*c, lowerCase(t.name));
        // With a different column count the loop below would index past one of the vectors.
        // ASSERT_EQ returns from this helper, so that layout's remaining checks are skipped.
        ASSERT_EQ(target.size(), t.columns.size()) << t.name;
        for (std::size_t i = 0; i < target.size(); ++i) {
            EXPECT_EQ(target[i].name, lowerCase(t.columns[i].name)) << t.name << " columna " << i;
            EXPECT_TRUE(fits(t.columns[i].type, t.columns[i].length, target[i].type))
                << t.name << "." << target[i].name << " es " << target[i].type;
        }
    }
}

// Both databases are recreated first so the layouts are compared against freshly installed
// schemas.
TEST(TarvoSources, LayoutsMatchTheTargetTablesColumnForColumn) {
    recreateDatabase("Corsal");
    recreateDatabase("Empres");
    expectLayoutsMatch("Corsal", tarvo::corsalLayouts());
    expectLayoutsMatch("Empres", tarvo::empresLayouts());
}

TEST(MigrationEngine, EveryTableShowsItsCountAndEmptyReadersAndVouchersLeaveNoRows) {
    recreateDatabase("Corsal");
    auto source = tarvo::corsalSource(desktopPassword("Corsal"));
    // No reader at all: whatever names one goes too, or names none.
    source.table("LectorCobrador").rows.clear();
    source.table("Recibo_Pago").rows.clear();
    source.table("PagoAdel").rows.clear();
    source.table("PagoAdel_Contrato").rows.clear();
    auto& deliveries = source.table("Recibo_Entrega");
    // Every delivery row keeps its place but names no reader, so recibo_entrega must still load in
    // full.
    for (auto& row : deliveries.rows) row[deliveries.column("idlector")] = tarvo::Value::null();
    EngineMigration run("Corsal", source);
    const RecordingView& view = run.view();

    // A clean run leaves exactly one scripted message, the completion notice.
    EXPECT_EQ(view.scripted.messages(), std::vector<std::string>{"Proceso terminado"});
    const auto plan = migration::planFor("Corsal");
    // The view records one entry per filled table, in plan order, so index i pairs each shown
    // table with the plan's entry.
    ASSERT_EQ(view.tables.size(), plan.tablesToFill.size());
    for (std::size_t i = 0; i < plan.tablesToFill.size(); ++i) {
        const auto& entry = plan.tablesToFill[i];
        const auto& shown = view.tables[i];
        EXPECT_EQ(shown.table, entry);
        // Recibo_Pago shows the single newest voucher, here none.
        const auto rows = static_cast<long long>(source.table(entry).rows.size());
        // The bar's maximum and reached value both equal the source row count. For the emptied
        // tables both are 0.
        EXPECT_EQ(shown.maximum, rows) << entry;
        EXPECT_EQ(shown.reached, rows) << entry;
    }
    EXPECT_EQ(view.of("LectorCobrador").maximum, 0);
    EXPECT_EQ(view.of("LectorCobrador").reached, 0);
    // Once the run ends, both status lines are blank and the progress is back at 0.
    EXPECT_EQ(view.l1, "");
    EXPECT_EQ(view.l2, "");
    EXPECT_EQ(view.progress(), 0);

    auto c = connectSuperuser("Corsal");
    EXPECT_EQ(queryValue(*c, "select count(*) from lectorcobrador"), "0");
    EXPECT_EQ(queryValue(*c, "select count(*) from recibo_pago"), "0");
    // The deliveries with null idlector arrive row for row as the modified source holds them.
    EXPECT_EQ(tableRows(*c, "recibo_entrega"), expectedRows(deliveries));
    EXPECT_EQ(tableRows(*c, "metro"), expectedRows(source.table("Metro")));
    // A successful run leaves none of the plan's bulk files in the bulk folder.
    EXPECT_EQ(bulkFilesIn(bulkFolder(), plan.tablesToFill), std::vector<std::string>{});
    // No voucher: the last file written was the receipts'.
    const std::string sql = run.sqlFile();
    // rfind with position 0 is a prefix test. The SQL file must begin with the copy into
    // PagoAdel_Descuentos.
    EXPECT_EQ(sql.rfind("copy PagoAdel_Descuentos from ", 0), 0u) << sql;
}

// The bar counts what is loaded: Foliar without its orphan rows.
TEST(MigrationEngine, EmpresTablesShowTheRowsTheyLoad) {
    recreateDatabase("Empres");
    const auto source = tarvo::empresSource(desktopPassword("Empres"));
    EngineMigration run("Empres", source);
    const RecordingView& view = run.view();
    EXPECT_EQ(view.scripted.messages(), std::vector<std::string>{"Proceso terminado"});

    const auto plan = migration::planFor("Empres");
    ASSERT_EQ(view.tables.size(), plan.tablesToFill.size());
    auto c = connectSuperuser("Empres");
    for (std::size_t i = 0; i < plan.tablesToFill.size(); ++i) {
        const auto& entry = plan.tablesToFill[i];
        const auto& shown = view.tables[i];
        EXPECT_EQ(shown.table, entry);
        const long long loaded =
            std::stoll(queryValue(*c, "select count(*) from " + entry).value());
        // Only foliar loses rows, exactly two. With 50 source rows, 48 are loaded, and the bar
        // must show 48, not 50.
        const long long orphans = entry == "foliar" ? 2 : 0;
        EXPECT_EQ(loaded + orphans, static_cast<long long>(source.table(entry).rows.size()))
            << entry;
        EXPECT_EQ(shown.maximum, loaded) << entry;
        EXPECT_EQ(shown.reached, loaded) << entry;
    }
}

// The generator of the benchmark, at a small size: every row keeps the targets' keys.
TEST(TarvoSources, GeneratedCorsalLoadsEveryRow) {
    recreateDatabase("Corsal");
    // The writer below returns the row count it generated for each table, and these volumes steer
    // it.
    const tarvo::CorsalVolumes volumes{600, 500, 6000, 2500, 600, 1};
    std::vector<std::pair<std::string, std::size_t>> counts;
    // The migration gets a callback that writes the generated file at the path it chooses. counts
    // is captured by reference and filled during that call.
    EngineMigration run("Corsal", [&](const std::filesystem::path& file) {
        counts = tarvo::writeGeneratedCorsal(file, volumes, desktopPassword("Corsal"));
    });
    ASSERT_EQ(run.view().scripted.messages(), std::vector<std::string>{"Proceso terminado"});

    auto c = connectSuperuser("Corsal");
    std::size_t total = 0;
    for (const auto& [table, rows] : counts) {
        // Recibo_Pago always ends with a single row, whatever the generator wrote for it. Every
        // other table must hold exactly its generated count.
        const std::string expected = table == "Recibo_Pago" ? "1" : std::to_string(rows);
        EXPECT_EQ(queryValue(*c, "select count(*) from " + table), expected) << table;
        total += rows;
    }
    // The generator reports one count per table of the plan. Together they exceed 13000 rows.
    EXPECT_EQ(counts.size(), migration::planFor("Corsal").tablesToFill.size());
    EXPECT_GT(total, 13000u);
    // Null consecutive numbers arrive as 0; names keep their accents and line breaks.
    EXPECT_EQ(queryValue(*c, "select count(*) from contrato where consecutivo is null"), "0");
    // At these volumes the test expects seven contracts whose consecutive number was null, all
    // stored as 0.
    EXPECT_EQ(queryValue(*c, "select count(*) from contrato where consecutivo = 0"), "7");
    // chr(13) || chr(10) is CR LF, so this counts addresses that still contain a Windows line
    // break. Twelve are expected.
    EXPECT_EQ(queryValue(*c,
                         "select count(*) from contrato where direccion like '%' || "
                         "chr(13) || chr(10) || '%'"),
              "12");
}

// ---------------------------------------------------------------------------------------
// What is migrated is what was checked, and a reader that fails changes nothing.

// A view that does something to the source when the migration reaches a table.
class InterruptingView : public RecordingView {
  public:
    std::string at;
    std::function<void()> action;
    // The base view still records the status first. The action then fires only when the status
    // names the chosen table. std::exchange empties action before calling it, so it runs at most
    // once, even if the same status is set again.
    void setStatusObject(const std::string& b) override {
        RecordingView::setStatusObject(b);
        if (b == at && action) std::exchange(action, nullptr)();
    }
};

// Collects what a failed migration left: the scripted messages and the DesktopError text.
struct Interrupted {
    std::vector<std::string> messages;
    std::string error;
};

// Migrates a generated Corsal.mdb, running `action` once the migration reaches `table`
// (with the source at hand), and checks that it failed with Corsal and the bulk folder as
// they were.
Interrupted migrateInterrupted(
    const std::string& table,
    const std::function<void(const platform::DesktopSource&, const std::filesystem::path&)>& action,
    bool replaceBeforehand = false) {
    recreateDatabase("Corsal");
    // Snapshot taken before anything runs, so the check below proves the failed migration rolled
    // back fully.
    const auto before = snapshot("Corsal");
    const std::string password = testCredentials().require("ClaveCorsalMdb");
    SourceFolder folder;
    const auto file = folder.path("i", "Corsal.mdb");
    tarvo::writeGeneratedCorsal(file, {2000, 1500, 30000, 2500, 600, 1}, password);

    WorkingFolder work;
    InterruptingView view;
    const auto desktop = platform::DesktopSource::open(file.string(), password);
    // Here the action runs after the file is opened but before the migration starts, so the file
    // already differs from the one that was opened.
    if (replaceBeforehand) action(desktop, file);
    view.at = table;
    // The lambda captures desktop and file by reference. This holds because migrarBase runs
    // entirely inside this function.
    view.action = [&] { action(desktop, file); };
    Interrupted out;
    // Only DesktopError counts as the expected outcome. Any other exception escapes and fails the
    // test, and a normal return reaches ADD_FAILURE.
    try {
        migration::migrarBase(view.session, view, view.scripted, desktop, "Corsal", bulkFolder());
        ADD_FAILURE() << "la migración terminó";
    } catch (const platform::DesktopError& e) {
        out.error = e.what();
    }
    out.messages = view.scripted.messages();
    EXPECT_EQ(snapshot("Corsal"), before);
    EXPECT_EQ(bulkFilesIn(bulkFolder(), migration::planFor("Corsal").tablesToFill),
              std::vector<std::string>{});
    // After the failure the source must refuse further use.
    EXPECT_FALSE(desktop.usable());
    return out;
}

// The same file written again in place: the same inode with new times.
void rewriteInPlace(const platform::DesktopSource&, const std::filesystem::path& file) {
    const std::string bytes = readFile(file);
    // The temporary stream truncates the file and writes identical bytes through the same path. It
    // closes at the end of this statement, before the migration resumes.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// A copy put in its place, as a clerk copying a newer file over it does.
void replaceByCopy(const platform::DesktopSource&, const std::filesystem::path& file) {
    const auto copy = file.string() + ".nuevo";
    // The copy gets a new file. rename then replaces the original's directory entry with it, so
    // contents match but the file is a different one.
    std::filesystem::copy_file(file, copy);
    std::filesystem::rename(copy, file);
}

TEST(MigrationEngine, AFileReplacedAfterItWasChosenIsRefusedBeforeAnyChange) {
    // An empty table name plus replaceBeforehand replaces the file before migrarBase runs. The
    // refusal must come before any table, so no message is recorded.
    const auto result = migrateInterrupted("", replaceByCopy, true);
    EXPECT_EQ(result.messages, std::vector<std::string>{});
    EXPECT_NE(result.error.find("ha cambiado desde que se seleccionó. Selecciónelo de nuevo"),
              std::string::npos)
        << result.error;
}

TEST(MigrationEngine, AFileChangedDuringTheMigrationRollsItBack) {
    // The file is rewritten when Metro_Consumo is reached. The single message is exactly the
    // prefix, with no table name after it.
    const auto result = migrateInterrupted("Metro_Consumo", rewriteInPlace);
    EXPECT_EQ(result.messages, std::vector<std::string>{"Error migrando la tabla "});
    EXPECT_NE(result.error.find("ha cambiado"), std::string::npos) << result.error;
}

TEST(MigrationEngine, AReaderKilledDuringTheMigrationRollsItBack) {
    const auto result =
        migrateInterrupted("Metro_Consumo", [](const platform::DesktopSource& source, const auto&) {
            ::kill(source.readerPid(), SIGKILL);
        });
    ASSERT_EQ(result.messages.size(), 1u);
    // Here the message only needs to start with the prefix, again tested with rfind at position 0.
    EXPECT_EQ(result.messages[0].rfind("Error migrando la tabla ", 0), 0u) << result.messages[0];
    EXPECT_NE(result.error.find("está dañado o no se puede leer: su lectura se interrumpió"),
              std::string::npos)
        << result.error;
}

}  // namespace
