// The check of a desktop file and the report of every row the target would refuse: files
// with faults planted in several tables (nulls, texts too long, numbers out of range, check
// constraints, repeated keys, references to rows that do not exist, tables that do not
// match) are reported row by row, each planted row once and nothing else, by the check and
// by a failing migration alike; neither changes the database (read back with psql). A clean
// file checks clean, then migrates, and the summary's counts are the tables' counts.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "actions/catalogue.h"
#include "actions/report_folder.h"
#include "migration/migration_plan.h"
#include "migration/report_files.h"
#include "migration/row_screen.h"
#include "migration_support.h"
#include "odbc/host_profile.h"
#include "platform/credentials.h"
#include "support/text_case.h"
#include "tarvo_sources.h"

using namespace crearbd;
using namespace crearbd::test;
namespace fs = std::filesystem;
using tarvo::ColumnType;
using tarvo::Value;

namespace {

// One line of a report: tabla, fila, columna, valor, problema.
using Line = std::vector<std::string>;

// The records of an RFC 4180 text (CR LF between records, quoted fields with doubled quotes).
std::vector<Line> parseCsv(const std::string& text) {
    // A state machine over the text. Inside quotes, a doubled quote is one literal quote and a
    // single quote ends the quoting. Outside, a comma ends the field, CR LF ends the record, and a
    // lone CR or LF stays in the field. For example, "a,""b""" followed by CR LF is one record
    // with the field a,"b".
    std::vector<Line> records;
    Line record;
    std::string field;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            record.push_back(field);
            field.clear();
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            record.push_back(field);
            field.clear();
            records.push_back(record);
            record.clear();
            ++i;
        } else {
            field += c;
        }
    }
    // Anything still pending means the text did not end with CR LF; that partial record is not
    // returned.
    EXPECT_TRUE(field.empty() && record.empty()) << "el informe no acaba en CR LF";
    return records;
}

std::string readFile(const fs::path& file) {
    // Binary mode hands the bytes over unchanged, so the CR LF checks see what was written. A file
    // that cannot be opened gives an empty string.
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The path on the line after `label` in `text`; empty when there is none.
fs::path pathAfter(const std::string& text, const std::string& label) {
    // The label must be followed by a newline. With no later newline, npos minus start makes
    // substr take the rest of the text.
    const auto at = text.find(label + "\n");
    if (at == std::string::npos) return {};
    const auto start = at + label.size() + 1;
    return text.substr(start, text.find('\n', start) - start);
}

struct ActionRun {
    // The outcome starts as Failed, so a run that never sets it does not pass as Done.
    actions::Outcome outcome = actions::Outcome::Failed;
    std::vector<std::string> messages, errors;
    std::string printed;  // what the text mode would print (the summary)
};

// A view that also keeps what the text mode would print.
class PrintingView : public RecordingView {
  public:
    std::string printed;
    void printText(const std::string& text) override { printed += text; }
};

// Runs "comprobar FICHERO" or "migrar FICHERO --si" through the catalogue, as the text
// mode does.
ActionRun runOnFile(actions::ActionId id, const fs::path& file) {
    // The scripted view answers yes to the first question, which stands in for the --si of the
    // text mode.
    PrintingView view;
    view.scripted.answers = {true};
    const odbc::HostProfile profile = odbc::x64Profile();
    // The bulk folder is shared with bulkFilesIn, so a test can check afterwards that a failed
    // migration left no bulk files behind.
    actions::ActionContext context{view.scripted, view,         view.session, testCredentials(),
                                   profile,       bulkFolder(), nullptr};
    actions::Catalogue catalogue;
    ActionRun run;
    run.outcome = catalogue.run({id, nullptr, file.string()}, context);
    run.messages = view.scripted.messages();
    run.errors = view.scripted.errors();
    run.printed = view.printed;
    return run;
}

// A planted fault: what it does to the source and the report lines it must give, each
// without its problem text, which must begin with `problem`.
struct Fault {
    const char* what;
    void (*plant)(tarvo::SourceFile&);
    std::vector<Line> lines;  // tabla, fila, columna, valor
    const char* problem;
};

// Copies the row at index (at() throws when there is no such row) and replaces the named columns.
// Used to add rows that differ from an existing one only where a fault needs it.
std::vector<Value> rowLike(const tarvo::SourceTable& table, std::size_t index,
                           std::vector<std::pair<const char*, Value>> changes) {
    auto row = table.rows.at(index);
    for (auto& [column, value] : changes) row[table.column(column)] = value;
    return row;
}

const std::vector<Fault>& corsalFaults() {
    // Built once and shared by faultySource and reportedLines, so the expected lines and their
    // problem prefixes come from one list.
    static const std::vector<Fault> faults{
        {"nulos en columnas NOT NULL",
         [](tarvo::SourceFile& f) {
             // Row 1 of Metro_Consumo has the key idmetro=501; idmesano=2, which is the fila text
             // of its expected line.
             f.table("Metro_Consumo").rows[1][f.table("Metro_Consumo").column("consumo")] =
                 Value::null();
             f.table("Recibo").rows[1][f.table("Recibo").column("contrato")] = Value::null();
         },
         {{"Metro_Consumo", "idmetro=501; idmesano=2", "consumo", ""},
          {"Recibo", "idrecibo=9002", "contrato", ""}},
         "valor nulo en una columna que no admite nulos"},
        {"textos más largos que su columna (los blancos de más no cuentan)",
         [](tarvo::SourceFile& f) {
             auto& recibo = f.table("Recibo");
             // The column is widened in the file so the file can hold the long value; the target
             // column keeps its own length.
             recibo.columns[recibo.column("folio")].length = 20;
             recibo.rows[2][recibo.column("folio")] = Value::text("ABCDEFGHIJ");
             auto& prefoliar = f.table("PreFoliar");
             prefoliar.columns[prefoliar.column("folio")].length = 20;
             // The comma and the quotes make the report quote this value, which parseCsv must
             // undo.
             prefoliar.rows[2][prefoliar.column("folio")] = Value::text("12345678,\"Ñ\"");
             // The value is too long only by its trailing blanks, so no line is expected for row
             // 0.
             prefoliar.rows[0][prefoliar.column("folio")] = Value::text("AA000001      ");
         },
         {{"Recibo", "idrecibo=9003", "folio", "ABCDEFGHIJ"},
          {"PreFoliar", "idmesano=3; contrato=1003", "folio", "12345678,\"Ñ\""}},
         "texto de "},
        {"números fuera del rango de su columna",
         [](tarvo::SourceFile& f) {
             auto& consumo = f.table("Metro_Consumo");
             // Both columns become Long in the file so that 70000 and -99999 can be stored at all.
             consumo.columns[consumo.column("npersonas")].type = ColumnType::Long;
             consumo.rows[2][consumo.column("npersonas")] = Value::integer(70000);
             auto& oficina = f.table("Oficina");
             oficina.columns[oficina.column("mesesmetroroto")].type = ColumnType::Long;
             oficina.rows[0][oficina.column("mesesmetroroto")] = Value::integer(-99999);
         },
         {{"Metro_Consumo", "idmetro=502; idmesano=1", "npersonas", "70000"},
          {"Oficina", "idoficina=7", "mesesmetroroto", "-99999"}},
         "número fuera del rango de la columna"},
        {"filas que no cumplen una restricción check",
         [](tarvo::SourceFile& f) {
             auto& recibo = f.table("Recibo");
             recibo.rows[0][recibo.column("tipofacturado")] = Value::text("9");
             recibo.rows[3][recibo.column("tipofacturado")] = Value::text("7");
         },
         {{"Recibo", "idrecibo=9001", "tipofacturado", "9"},
          {"Recibo", "idrecibo=9004", "tipofacturado", "7"}},
         "no cumple la restricción check_tipofacturado"},
        {"claves primarias repetidas: cada fila del grupo",
         [](tarvo::SourceFile& f) {
             auto& consumo = f.table("Metro_Consumo");
             // The copy keeps row 0's key and differs only in lecturaactual. Both rows of the
             // group are reported, hence two identical expected lines.
             consumo.rows.push_back(rowLike(consumo, 0, {{"lecturaactual", Value::integer(7)}}));
             auto& credito = f.table("PagoAdel_Credito");
             credito.rows.push_back(rowLike(credito, 0, {{"credito", Value::currency(1)}}));
         },
         {{"Metro_Consumo", "idmetro=501; idmesano=1", "idmetro, idmesano", "501, 1"},
          {"Metro_Consumo", "idmetro=501; idmesano=1", "idmetro, idmesano", "501, 1"},
          {"PagoAdel_Credito", "contrato=1001", "contrato", "1001"},
          {"PagoAdel_Credito", "contrato=1001", "contrato", "1001"}},
         "valor repetido de la clave"},
        {"un índice único repetido",
         [](tarvo::SourceFile& f) {
             auto& metro = f.table("Metro");
             // Metro's row 2 now repeats contrato 1001 under the same idmesanoini as idmetro 501,
             // breaking metro_ui.
             metro.rows[2][metro.column("contrato")] = Value::integer(1001);
         },
         {{"Metro", "idmetro=501", "idmesanoini, contrato", "1, 1001"},
          {"Metro", "idmetro=503", "idmesanoini, contrato", "1, 1001"}},
         "valor repetido de la clave o índice único metro_ui"},
        {"referencias a filas que no existen",
         [](tarvo::SourceFile& f) {
             auto& consumo = f.table("Metro_Consumo");
             consumo.rows.push_back(rowLike(consumo, 0, {{"idmetro", Value::integer(599)}}));
             // Faults are planted in list order, so row 1 already carries the null consumo planted
             // above. Setting consumo back to 1 keeps this copy from being reported as a null as
             // well.
             consumo.rows.push_back(rowLike(
                 consumo, 1, {{"idmetro", Value::integer(598)}, {"consumo", Value::number(1)}}));
             auto& recibo = f.table("Recibo");
             // Row 3 already carries the tipofacturado 7 planted above. The copy resets it to "0"
             // and takes the new id 9005, so it is reported only for contrato 4242.
             recibo.rows.push_back(rowLike(recibo, 3,
                                           {{"idrecibo", Value::integer(9005)},
                                            {"contrato", Value::integer(4242)},
                                            {"tipofacturado", Value::text("0")}}));
         },
         {{"Metro_Consumo", "idmetro=599; idmesano=1", "idmetro", "599"},
          {"Metro_Consumo", "idmetro=598; idmesano=2", "idmetro", "598"},
          {"Recibo", "idrecibo=9005", "contrato", "4242"}},
         "no existe la fila a la que se refiere"},
    };
    return faults;
}

const std::vector<Fault>& empresFaults() {
    static const std::vector<Fault> faults{
        {"una tabla con una columna de más",
         [](tarvo::SourceFile& f) {
             auto& cuenta = f.table("Cuenta_PagoAnticipado");
             // Six columns in the file against five in the target make a table-level line with
             // empty fila and valor.
             cuenta.columns.push_back({"Observaciones", ColumnType::Text, 20});
             for (auto& row : cuenta.rows) row.push_back(Value::text("sobra"));
         },
         {{"cuenta_pagoanticipado", "", "", ""}},
         "la tabla del fichero tiene 6 columnas y la de PostgreSQL 5"},
        {"una columna de texto para una de números",
         [](tarvo::SourceFile& f) {
             auto& folios = f.table("Folios");
             const std::size_t column = folios.column("cantcont");
             folios.columns[column] = {"cantcont", ColumnType::Text, 10};
             for (auto& row : folios.rows) row[column] = Value::text("50");
         },
         {{"folios", "", "cantcont", ""}},
         "la columna cantcont del fichero es de tipo Texto"},
        {"referencias a meses que no existen",
         [](tarvo::SourceFile& f) {
             auto& cuentas = f.table("CuentasXCobrar");
             cuentas.rows.push_back(rowLike(cuentas, 0, {{"idmesano", Value::integer(7)}}));
             auto& foliar = f.table("Foliar");
             foliar.rows.push_back(rowLike(
                 foliar, 3, {{"IdMesAno", Value::integer(9)}, {"Contrato", Value::integer(1005)}}));
         },
         {{"cuentasxcobrar", "idoficina=10; idruta=1; idmesano=7", "idmesano", "7"},
          {"foliar", "idoficina=11; contrato=1005", "idmesano", "9"}},
         "no existe la fila a la que se refiere en la tabla mesano"},
        {"claves repetidas",
         [](tarvo::SourceFile& f) {
             auto& meses = f.table("OficinaMes");
             // An exact copy of row 0, so both rows of the repeated key are reported.
             meses.rows.push_back(meses.rows[0]);
         },
         {{"oficinames", "idoficina=10; idruta=1; idmesano=1", "idoficina, idruta, idmesano",
           "10, 1, 1"},
          {"oficinames", "idoficina=10; idruta=1; idmesano=1", "idoficina, idruta, idmesano",
           "10, 1, 1"}},
         "valor repetido de la clave"},
    };
    return faults;
}

tarvo::SourceFile cleanSource(const std::string& database) {
    // Any name other than "Corsal" gives the Empres source.
    return database == "Corsal" ? tarvo::corsalSource(desktopPassword("Corsal"))
                                : tarvo::empresSource(desktopPassword("Empres"));
}

// The source of `database` with every fault planted, and the lines its report must hold.
std::pair<tarvo::SourceFile, std::vector<Line>> faultySource(const std::string& database) {
    auto source = cleanSource(database);
    std::vector<Line> expected;
    // Every fault lands in the same source in list order, which the copies above rely on. expected
    // is sorted so it can be compared with the sorted report.
    for (const Fault& fault : database == "Corsal" ? corsalFaults() : empresFaults()) {
        fault.plant(source);
        for (const Line& line : fault.lines) expected.push_back(line);
    }
    std::sort(expected.begin(), expected.end());
    return {std::move(source), expected};
}

// The report's lines without their problem texts, sorted; each problem checked against the
// fault that planted its row.
std::vector<Line> reportedLines(const fs::path& report, const std::string& database) {
    struct stat st {};
    // The report must exist and be readable and writable only by its owner.
    EXPECT_EQ(::stat(report.c_str(), &st), 0) << report;
    EXPECT_EQ(st.st_mode & 0777, 0600u) << report;
    auto records = parseCsv(readFile(report));
    EXPECT_FALSE(records.empty());
    // Returns early so front() is never called on an empty result.
    if (records.empty()) return {};
    EXPECT_EQ(records.front(), (Line{"tabla", "fila", "columna", "valor", "problema"}));
    std::vector<Line> lines;
    for (std::size_t i = 1; i < records.size(); ++i) {
        Line line = records[i];
        EXPECT_EQ(line.size(), 5u);
        if (line.size() != 5) continue;
        const std::string problem = line.back();
        line.pop_back();
        bool explained = false;
        // A line counts as explained if some fault lists it and that fault's problem prefix begins
        // the reported problem.
        for (const Fault& fault : database == "Corsal" ? corsalFaults() : empresFaults()) {
            if (std::find(fault.lines.begin(), fault.lines.end(), line) != fault.lines.end())
                explained = explained || problem.rfind(fault.problem, 0) == 0;
        }
        EXPECT_TRUE(explained) << line[0] << " " << line[1] << ": " << problem;
        lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

class CheckTest : public ::testing::TestWithParam<std::string> {
  protected:
    SourceFolder folder;
    WorkingFolder work;
};

TEST_P(CheckTest, EveryPlantedRowIsReportedAndNothingChanges) {
    const std::string database = GetParam();
    // A clean file is migrated first, so the database holds data that the check and the failed
    // migration must leave exactly as it is.
    recreateDatabase(database);
    // The target holds a migrated office, which neither the check nor the failed migration
    // may touch.
    const auto clean = folder.path("limpio", database + ".mdb");
    cleanSource(database).write(clean);
    ASSERT_EQ(runOnFile(actions::ActionId::MigrateFile, clean).outcome, actions::Outcome::Done);
    const auto before = snapshot(database);

    const auto [source, expected] = faultySource(database);
    const auto file = folder.path("fallos", database + ".mdb");
    source.write(file);

    const ActionRun check = runOnFile(actions::ActionId::CheckFile, file);
    EXPECT_EQ(check.outcome, actions::Outcome::Failed);
    // A check that finds faults fails with one message and no errors.
    EXPECT_EQ(check.errors, std::vector<std::string>{});
    ASSERT_EQ(check.messages.size(), 1u);
    const std::string& message = check.messages[0];
    EXPECT_EQ(message.rfind("Comprobación terminada: hay que corregir ", 0), 0u) << message;
    const fs::path report = pathAfter(message, "El informe con todos está en:");
    ASSERT_FALSE(report.empty()) << message;
    // The report goes into the folder named by the CarpetaInformes setting.
    EXPECT_EQ(report.parent_path(), fs::path(testCredentials().require("CarpetaInformes")));
    EXPECT_EQ(reportedLines(report, database), expected);
    // The message names at most ten problems and none of the values.
    const std::string firsts = message.substr(message.find("Los primeros:\n"));
    EXPECT_LE(std::count(firsts.begin(), firsts.end(), '\n'), 12) << message;
    // This value is planted only in Corsal's source; for Empres the expectation holds trivially.
    EXPECT_EQ(message.find("ABCDEFGHIJ"), std::string::npos) << message;
    EXPECT_EQ(snapshot(database), before);

    // The migration of the same file fails as it always did, rolls back, and tells how many
    // rows to fix and where the same report is.
    const ActionRun migration = runOnFile(actions::ActionId::MigrateFile, file);
    EXPECT_EQ(migration.outcome, actions::Outcome::Failed);
    ASSERT_EQ(migration.messages.size(), 2u) << ::testing::PrintToString(migration.messages);
    EXPECT_EQ(migration.messages[0].rfind("Error migrando la tabla ", 0), 0u);
    EXPECT_EQ(migration.errors.size(), 1u);
    EXPECT_EQ(migration.messages[1].rfind("Hay que corregir ", 0), 0u) << migration.messages[1];
    const fs::path again = pathAfter(migration.messages[1], "El informe con todos está en:");
    ASSERT_FALSE(again.empty()) << migration.messages[1];
    // The migration writes a report file of its own rather than reusing the check's.
    EXPECT_NE(again, report);
    EXPECT_EQ(reportedLines(again, database), expected);
    EXPECT_EQ(snapshot(database), before);
    // No bulk file of any table of the plan is left behind after the rollback.
    EXPECT_EQ(bulkFilesIn(bulkFolder(), migration::planFor(database).tablesToFill),
              std::vector<std::string>{});
}

TEST_P(CheckTest, ACleanFileChecksCleanThenMigratesAndTheSummaryCountsTheTables) {
    const std::string database = GetParam();
    recreateDatabase(database);
    const auto before = snapshot(database);
    const auto source = cleanSource(database);
    const auto file = folder.path("limpio", database + ".mdb");
    source.write(file);

    const ActionRun check = runOnFile(actions::ActionId::CheckFile, file);
    EXPECT_EQ(check.outcome, actions::Outcome::Done);
    ASSERT_EQ(check.messages.size(), 1u);
    EXPECT_EQ(check.messages[0].rfind("Comprobación terminada: el fichero " + database +
                                          ".mdb se puede migrar sin problemas",
                                      0),
              0u)
        << check.messages[0];
    EXPECT_EQ(snapshot(database), before);
    // Even a clean check prints the per-table summary, which begins with "Tabla".
    EXPECT_TRUE(check.printed.starts_with("Tabla")) << check.printed;

    const ActionRun migration = runOnFile(actions::ActionId::MigrateFile, file);
    EXPECT_EQ(migration.outcome, actions::Outcome::Done);
    EXPECT_EQ(migration.messages, std::vector<std::string>{"Proceso terminado"});
    const fs::path summary = pathAfter(migration.printed, "El resumen por tablas está en:");
    ASSERT_FALSE(summary.empty()) << migration.printed;
    struct stat st {};
    ASSERT_EQ(::stat(summary.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const auto records = parseCsv(readFile(summary));
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.front(),
              (Line{"tabla", "leidas", "cargadas", "apartadas", "con_problemas", "segundos"}));
    const auto& plan = migration::planFor(database).tablesToFill;
    // One summary line for each table of the plan, in the plan's order, after the header.
    ASSERT_EQ(records.size(), plan.size() + 1);
    for (std::size_t i = 0; i < plan.size(); ++i) {
        const Line& line = records[i + 1];
        SCOPED_TRACE(plan[i]);
        ASSERT_EQ(line.size(), 6u);
        EXPECT_EQ(line[0], plan[i]);
        // Loaded rows must equal the row count the server now holds for the lower-cased table
        // name.
        const auto count = serverRows(
            database, "select " + serverBytesOf("count(*)") + " from " + lowerCase(plan[i]));
        EXPECT_EQ(line[2], count.at(0).at(0).value_or("?"));
        // The source table is found by case-insensitive name. A table of the plan missing from the
        // source counts as 0 rows read.
        const auto* table = [&]() -> const tarvo::SourceTable* {
            for (const auto& t : source.tables)
                if (lowerCase(t.name) == lowerCase(plan[i])) return &t;
            return nullptr;
        }();
        const std::size_t read = table ? table->rows.size() : 0;
        EXPECT_EQ(line[1], std::to_string(read));
        // Every row read is either loaded or set aside: 10 read could be 8 loaded and 2 set aside.
        // None may count as having problems.
        EXPECT_EQ(std::stoul(line[1]), std::stoul(line[2]) + std::stoul(line[3]));
        EXPECT_EQ(line[4], "0");
    }
}

INSTANTIATE_TEST_SUITE_P(Files, CheckTest, ::testing::Values("Corsal", "Empres"));

TEST(ReportFiles, CsvFieldsFollowRfc4180) {
    // Only fields with a comma, quote, CR or LF are quoted, a lone LF included; an empty field
    // stays empty, not "".
    const std::pair<const char*, const char*> cases[] = {
        {"simple", "simple"},
        {"", ""},
        {"a,b", "\"a,b\""},
        {"dice \"hola\"", "\"dice \"\"hola\"\"\""},
        {"línea\r\notra", "\"línea\r\notra\""},
        {"solo\nLF", "\"solo\nLF\""},
    };
    for (const auto& [text, field] : cases) EXPECT_EQ(migration::csvField(text), field) << text;
}

TEST(RowScreen, NumbersAreHeldToTheirNumericPrecisionOnceRounded) {
    struct Case {
        const char* text;
        int precision, scale;
        std::optional<bool> fits;
    };
    // Rounding comes first. 999.994 rounds to 999.99 and fits (5,2), while 999.995 rounds to
    // 1000.00, which needs six digits. 1234.5 has four integer digits where 5 minus 2 allows
    // three. 1E+4 is 10000, five digits against four. Text that is not a number gives nullopt.
    const Case cases[] = {
        {"123.45", 5, 2, true},   {"1234.5", 5, 2, false},     {"999.994", 5, 2, true},
        {"999.995", 5, 2, false}, {"-0.001", 3, 2, true},      {"0.0000001", 1, 0, true},
        {"1e3", 4, 0, true},      {"1E+4", 4, 0, false},       {" 12 ", 2, 0, true},
        {"12", -1, -1, true},     {"abc", 5, 2, std::nullopt}, {"1.2.3", 5, 2, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(migration::fitsNumeric(c.text, c.precision, c.scale), c.fits) << c.text;
}

TEST(ReportFolder, TheSettingOrTheDefaultOfTheAccountIsMadePrivate) {
    struct Case {
        unsigned euid;
        const char* xdg;
        const char* home;
        const char* folder;
    };
    // Root gets a system folder. Other accounts use an absolute XDG state folder, and a relative
    // one is ignored in favour of the home's .local/state.
    const Case cases[] = {
        {0, "/estado", "/root", "/var/lib/crearbd/informes"},
        {1000, "/estado", "/home/ana", "/estado/crearbd/informes"},
        {1000, "relativo", "/home/ana", "/home/ana/.local/state/crearbd/informes"},
        {1000, nullptr, "/home/ana", "/home/ana/.local/state/crearbd/informes"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(actions::defaultReportFolder(c.euid, c.xdg, c.home), fs::path(c.folder))
            << c.folder;

    ScratchFolder scratch("informes");
    // Neither a nor b exists yet; both must be created with owner-only access.
    const fs::path folder = scratch.path() / "a" / "b";
    const auto made = actions::reportFolder(
        platform::Credentials::fromValues({{"CarpetaInformes", folder.string()}}));
    EXPECT_EQ(made, folder);
    for (const fs::path& f : {folder.parent_path(), folder}) {
        struct stat st {};
        ASSERT_EQ(::stat(f.c_str(), &st), 0) << f;
        EXPECT_EQ(st.st_mode & 0777, 0700u) << f;
    }
    // A relative setting is refused.
    EXPECT_THROW(
        actions::reportFolder(platform::Credentials::fromValues({{"CarpetaInformes", "informes"}})),
        platform::SettingsError);
    // A folder others may write is refused, as the bulk folder is.
    const fs::path open = scratch.path() / "abierta";
    fs::create_directory(open);
    // all gives the folder mode 0777, writable by everyone, so it must be refused.
    fs::permissions(open, fs::perms::all);
    EXPECT_THROW(actions::reportFolder(
                     platform::Credentials::fromValues({{"CarpetaInformes", open.string()}})),
                 platform::SettingsError);
}

}  // namespace
