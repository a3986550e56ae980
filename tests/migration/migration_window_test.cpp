// Choosing a desktop source and migrating it, through the real window on the test server.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "migration/migration_plan.h"
#include "migration_support.h"
#include "support/text_case.h"
#include "support/window_fixture.h"

using namespace crearbd;
using namespace crearbd::test;
namespace fs = std::filesystem;

namespace {

// The confirmation question asked before migrating; tests compare it exactly against the questions
// the scripted dialogs saw.
const char* const kQuestion =
    "Con esta operación perderá toda la información que contiene actualmente la base de "
    "datos.\n ¿Desea continuar de todas formas?";
// The message shown when a chosen file cannot be opened as a Corsal or Empres source.
const char* const kWrongSource = "Seleccione correctamente el fichero Corsal.mdb o Empres.mdb";

// The desktop passwords come from the test credentials, keyed by kind of source.
std::string corsalPassword() { return testCredentials().require("ClaveCorsalMdb"); }
std::string empresPassword() { return testCredentials().require("ClaveEmpresMdb"); }

// The folder of the running test binary, where bulkFilesIn looks for bulk .txt files the migration
// must not leave behind.
fs::path executableFolder() { return QCoreApplication::applicationDirPath().toStdString(); }

void choose(ServerWindow& w, const fs::path& file) {
    // The path is queued before the click so the scripted dialog can hand it to the file request
    // that the click opens. A click with nothing queued answers the request as cancelled, as in
    // the cancel step below.
    w.dialogs.files.push_back(file.string());
    w.click(button::kChooseSource);
}

void migrate(ServerWindow& w, bool answer = true) {
    // The answer to the confirmation question is queued before the click; false answers No.
    w.dialogs.answers.push_back(answer);
    w.click(button::kMigrate);
}

// The superuser's password typed and `file` chosen.
void signInAndChoose(ServerWindow& w, const fs::path& file) {
    // The superuser password must be typed before Migrar can connect to the server.
    w.typePassword(superuserPassword());
    choose(w, file);
}

// The same, and `file` migrated, answering Yes.
void signInAndMigrate(ServerWindow& w, const fs::path& file) {
    signInAndChoose(w, file);
    migrate(w);
}

// Looks the button up by its object name, "Migrar".
bool migrarEnabled(ServerWindow& w) { return w.get<QPushButton>("Migrar")->isEnabled(); }
std::string label(ServerWindow& w, const char* name) {
    return w.get<QLabel>(name)->text().toStdString();
}

class MigrationWindowTest : public ::testing::Test {
  protected:
    // What a migration through the window starts from: `database` afresh, with its
    // contents, and `source` written as <database>.mdb in a folder of its own, with its bytes.
    struct Start {
        Snapshot before;
        fs::path file;
        std::string bytes;
    };
    // Recreates the database and takes the snapshot before any source is written. It then writes
    // the source and keeps its bytes, so tests can check that neither choosing nor migrating
    // alters the file.
    Start freshStart(const std::string& database, const tarvo::SourceFile& source) {
        recreateDatabase(database);
        Start start{snapshot(database), folder.path(database, database + ".mdb"), {}};
        source.write(start.file);
        // bytes starts empty in the aggregate and is filled only after the file exists.
        start.bytes = readFile(start.file);
        return start;
    }

    // Both are per test: folder holds the source files in sub-folders, and work is the working
    // folder where sql.txt lands.
    SourceFolder folder;
    WorkingFolder work;
};

// ---------------------------------------------------------------------------------------
// Choosing the source (Button1).

TEST_F(MigrationWindowTest, ChoosingSwitchesBetweenSourcesAndAnotherNameReopensTheEarlierOne) {
    const auto corsal = folder.path("c", "Corsal.mdb");
    const auto empres = folder.path("e", "Empres.mdb");
    const auto other = folder.path("o", "Otro.mdb");
    tarvo::corsalSource(corsalPassword()).write(corsal);
    tarvo::empresSource(empresPassword()).write(empres);
    // Otro.mdb holds valid Corsal contents under a name the window does not accept.
    tarvo::corsalSource(corsalPassword()).write(other);

    ServerWindow w;
    // Before any choice there is no source, and Migrar is off.
    EXPECT_FALSE(migrarEnabled(w));
    EXPECT_EQ(w.frm.ficheroOrigen(), "");

    choose(w, empres);
    EXPECT_EQ(w.frm.ficheroOrigen(), "Empres.mdb");
    EXPECT_EQ(w.frm.conecAccPath(), empres.string());
    EXPECT_TRUE(migrarEnabled(w));

    choose(w, corsal);
    EXPECT_EQ(w.frm.ficheroOrigen(), "Corsal.mdb");
    EXPECT_EQ(w.frm.conecAccPath(), corsal.string());

    // Another name only closes the source, which then opens again.
    choose(w, other);
    // After Otro.mdb the earlier Corsal source is still reported, because the window closed it and
    // opened it again rather than taking the new name.
    EXPECT_EQ(w.frm.ficheroOrigen(), "Corsal.mdb");
    EXPECT_EQ(w.frm.conecAccPath(), corsal.string());
    EXPECT_TRUE(migrarEnabled(w));

    // Cancel changes nothing.
    w.click(button::kChooseSource);
    EXPECT_EQ(w.frm.ficheroOrigen(), "Corsal.mdb");
    EXPECT_EQ(w.frm.conecAccPath(), corsal.string());
    EXPECT_TRUE(migrarEnabled(w));

    EXPECT_EQ(w.dialogs.messages(), std::vector<std::string>{});
    EXPECT_EQ(w.dialogs.errors(), std::vector<std::string>{});
    // Four choices were made, each opening one file request, including the cancelled one.
    ASSERT_EQ(w.dialogs.fileRequests.size(), 4u);
}

TEST_F(MigrationWindowTest, LowerCaseOrOtherNamesAreNotAcceptedOnAFirstChoice) {
    const auto lower = folder.path("l", "corsal.mdb");
    tarvo::corsalSource(corsalPassword()).write(lower);
    const auto upperExtension = folder.path("u", "Corsal.MDB");
    tarvo::corsalSource(corsalPassword()).write(upperExtension);

    ServerWindow w;
    // Only the exact name is accepted: neither a lower-case base name nor an upper-case extension
    // gives a source, and no message or error is shown.
    for (const auto& file : {lower, upperExtension}) {
        choose(w, file);
        EXPECT_EQ(w.frm.ficheroOrigen(), "") << file;
        EXPECT_EQ(w.frm.conecAccPath(), "") << file;
        EXPECT_FALSE(migrarEnabled(w)) << file;
    }
    EXPECT_EQ(w.dialogs.messages(), std::vector<std::string>{});
    EXPECT_EQ(w.dialogs.errors(), std::vector<std::string>{});
}

TEST_F(MigrationWindowTest, AWrongPasswordOrAFileThatIsNoDatabaseAsksForTheRightFile) {
    recreateDatabase("Corsal");
    const auto wrongCorsal = folder.path("w", "Corsal.mdb");
    // Written with the Empres password, so opening it as Corsal with the Corsal password fails.
    tarvo::corsalSource(empresPassword()).write(wrongCorsal);  // the other kind's password
    const auto right = folder.path("r", "Corsal.mdb");
    tarvo::corsalSource(corsalPassword()).write(right);
    const auto notADatabase = folder.path("t", "Empres.mdb");
    {
        std::ofstream out(notADatabase, std::ios::binary);
        // Text that begins with the Jet file signature but is not a database, so opening it fails.
        out << "Standard Jet DB\nesto no es una base de datos";
    }
    const auto wrongEmpres = folder.path("x", "Empres.mdb");
    tarvo::empresSource(corsalPassword()).write(wrongEmpres);

    ServerWindow w;
    signInAndChoose(w, wrongCorsal);
    EXPECT_EQ(w.dialogs.messages(), std::vector<std::string>{kWrongSource});
    EXPECT_FALSE(migrarEnabled(w));
    EXPECT_EQ(w.frm.conecAccPath(), "");
    // On a failed first choice the name is still shown, but no connection path is set and Migrar
    // stays off.
    EXPECT_EQ(w.frm.ficheroOrigen(), "Corsal.mdb");

    choose(w, right);
    EXPECT_TRUE(migrarEnabled(w));
    EXPECT_EQ(w.frm.conecAccPath(), right.string());

    // A failed choice keeps Migrar as it was, with no source open behind it.
    for (const auto& file : {notADatabase, wrongEmpres}) {
        w.dialogs.clear();
        choose(w, file);
        EXPECT_EQ(w.dialogs.messages(), std::vector<std::string>{kWrongSource}) << file;
        EXPECT_TRUE(migrarEnabled(w)) << file;
        EXPECT_EQ(w.frm.conecAccPath(), "") << file;
        EXPECT_EQ(w.frm.ficheroOrigen(), "Empres.mdb") << file;
    }

    // Migrating then asks nothing, says that no source is open and touches no database.
    const auto before = snapshot("Corsal");
    w.dialogs.clear();
    // Migrar is enabled but nothing is open, so the click reports an error instead of asking the
    // confirmation question.
    migrate(w);
    EXPECT_TRUE(w.dialogs.questions().empty());
    ASSERT_EQ(w.dialogs.errors().size(), 1u);
    EXPECT_NE(w.dialogs.errors()[0].find("No hay ningún fichero de origen abierto"),
              std::string::npos)
        << w.dialogs.errors()[0];
    const auto messages = w.dialogs.messages();
    EXPECT_EQ(std::count(messages.begin(), messages.end(), std::string("Proceso terminado")), 0);
    EXPECT_EQ(snapshot("Corsal"), before);
}

// ---------------------------------------------------------------------------------------
// Migrating (Migrar).

TEST_F(MigrationWindowTest, CorsalMigrationCopiesEveryTableValueByValue) {
    const auto source = tarvo::corsalSource(corsalPassword());
    // The structured binding unpacks Start in member order: before, file, bytes.
    const auto [before, file, bytes] = freshStart("Corsal", source);

    ServerWindow w;
    signInAndChoose(w, file);
    ASSERT_TRUE(migrarEnabled(w));
    std::string l1AtEnd, l2AtEnd;
    int barAtEnd = -1;
    // The labels and the bar are captured while the final message is shown, because they are
    // cleared after it; at that moment l1 reads "Migrando", l2 the last table, and the bar 0.
    w.dialogs.onShow = [&](const ScriptedDialogs::Shown& shown) {
        if (shown.text != "Proceso terminado") return;
        l1AtEnd = label(w, "l1");
        l2AtEnd = label(w, "l2");
        barAtEnd = w.get<QProgressBar>("PB")->value();
    };
    migrate(w);

    EXPECT_EQ(w.dialogs.errors(), std::vector<std::string>{});
    EXPECT_EQ(w.dialogs.questions(), std::vector<std::string>{kQuestion});
    EXPECT_EQ(w.dialogs.messages(), std::vector<std::string>{"Proceso terminado"});
    EXPECT_EQ(l1AtEnd, "Migrando");
    EXPECT_EQ(l2AtEnd, "Recibo_Pago");
    EXPECT_EQ(barAtEnd, 0);
    EXPECT_EQ(label(w, "l1"), "");
    EXPECT_EQ(label(w, "l2"), "");
    // After a successful migration Migrar turns off until a source is chosen again.
    EXPECT_FALSE(migrarEnabled(w));

    const auto plan = migration::planFor("Corsal");
    expectMigrated("Corsal", source, before);
    // The placeholder office is gone.
    auto c = connectSuperuser("Corsal");
    // After the migration no oficina row has idoficina 0.
    EXPECT_EQ(queryValue(*c, "select count(*) from oficina where idoficina = 0"), "0");

    // Every bulk file written during the migration has been removed again.
    EXPECT_EQ(bulkFilesIn(executableFolder(), plan.tablesToFill), std::vector<std::string>{});
    const std::string sql = readFile(work.path() / "sql.txt");
    const std::string loaded = (executableFolder() / "Recibo_Pago.txt").string();
    // sql.txt must start with the copy command for Recibo_Pago.
    EXPECT_EQ(sql.rfind("copy Recibo_Pago from ", 0), 0u) << sql;
    // Into tables truncated in the same transaction: frozen rows.
    EXPECT_NE(sql.find(loaded + "' with (freeze)\r\n"), std::string::npos) << sql;
    // Exactly one newline means the file holds only that one command, ending in CRLF.
    EXPECT_EQ(std::count(sql.begin(), sql.end(), '\n'), 1) << sql;

    // The source file is byte-for-byte unchanged by the migration.
    EXPECT_EQ(readFile(file), bytes);

    // Choosing a source again enables Migrar again.
    choose(w, file);
    EXPECT_TRUE(migrarEnabled(w));
}

TEST_F(MigrationWindowTest, EmpresMigrationPatchesNullsAndLeavesOrphanFoliarRowsBehind) {
    const auto source = tarvo::empresSource(empresPassword());
    const auto [before, file, bytes] = freshStart("Empres", source);

    ServerWindow w;
    signInAndChoose(w, file);
    EXPECT_EQ(readFile(file), bytes);  // choosing removes no row from the file itself
    migrate(w);
    EXPECT_EQ(w.dialogs.errors(), std::vector<std::string>{});
    EXPECT_EQ(w.dialogs.messages(), std::vector<std::string>{"Proceso terminado"});
    EXPECT_FALSE(migrarEnabled(w));

    // orphanFoliar drops, from the expected rows, the Foliar rows whose office is missing from the
    // source's Oficina table.
    expectMigrated("Empres", source, before, orphanFoliar);
    auto c = connectSuperuser("Empres");
    EXPECT_EQ(queryValue(*c, "select count(*) from foliar"), "4");
    // Four Foliar rows remain, and none of them belongs to office 98 or 99.
    EXPECT_EQ(queryValue(*c, "select count(*) from foliar where idoficina in (98, 99)"), "0");
    EXPECT_EQ(bulkFilesIn(executableFolder(), migration::planFor("Empres").tablesToFill),
              std::vector<std::string>{});
    EXPECT_EQ(readFile(file), bytes);

    // Migrating again replaces everything: emptying empresa and mesano reaches every
    // other table of the plan.
    auto second = tarvo::empresSource(empresPassword());
    auto& foliar = second.table("Foliar");
    foliar.rows.erase(foliar.rows.begin());
    second.table("Municipio")
        .rows.push_back(
            {tarvo::Value::integer(4), tarvo::Value::integer(2), tarvo::Value::text("Mantua")});
    second.table("Empresa").rows[0][1] = tarvo::Value::text("Aguas de Pinar S.A.");
    // A new sub-folder keeps the bare name Empres.mdb, which the window requires.
    const auto secondFile = folder.path("s", "Empres.mdb");
    second.write(secondFile);
    w.dialogs.clear();
    choose(w, secondFile);
    migrate(w);
    EXPECT_EQ(w.dialogs.messages(), std::vector<std::string>{"Proceso terminado"});
    // Compared against the original before snapshot: tables outside the plan must still match the
    // fresh database after two migrations.
    expectMigrated("Empres", second, before, orphanFoliar);
}

TEST_F(MigrationWindowTest, AnsweringNoChangesNothingAnywhere) {
    const auto [before, file, bytes] = freshStart("Corsal", tarvo::corsalSource(corsalPassword()));

    ServerWindow w;
    signInAndChoose(w, file);
    // The labels and bar are recorded before declining, so the test can show that answering No
    // leaves them untouched.
    const std::string l1 = label(w, "l1"), l2 = label(w, "l2");
    const int bar = w.get<QProgressBar>("PB")->value();
    migrate(w, false);

    EXPECT_EQ(w.dialogs.questions(), std::vector<std::string>{kQuestion});
    EXPECT_EQ(w.dialogs.messages(), std::vector<std::string>{});
    EXPECT_EQ(w.dialogs.errors(), std::vector<std::string>{});
    EXPECT_TRUE(migrarEnabled(w));
    EXPECT_EQ(label(w, "l1"), l1);
    EXPECT_EQ(label(w, "l2"), l2);
    EXPECT_EQ(w.get<QProgressBar>("PB")->value(), bar);
    EXPECT_EQ(snapshot("Corsal"), before);
    // No sql.txt means declining stopped before the engine wrote anything.
    EXPECT_FALSE(fs::exists(work.path() / "sql.txt"));
    EXPECT_EQ(bulkFilesIn(executableFolder(), migration::planFor("Corsal").tablesToFill),
              std::vector<std::string>{});
    EXPECT_EQ(readFile(file), bytes);
}

// A source that differs from the fixture in tables loaded before the failing one.
tarvo::SourceFile changedCorsal() {
    auto source = tarvo::corsalSource(corsalPassword());
    source.table("MesAno").rows.push_back(
        {tarvo::Value::integer(5), tarvo::Value::integer(6), tarvo::Value::text("2025")});
    auto& bosses = source.table("Directivo");
    bosses.rows[0][bosses.column("cargo")] = tarvo::Value::text("Subdirectora");
    auto& contracts = source.table("Contrato");
    contracts.rows[0][contracts.column("nombre")] = tarvo::Value::text("Otro titular");
    return source;
}

// A newer copy put over the chosen file before Migrar: nothing is migrated from it until it
// is chosen again, and then its own rows are.
TEST_F(MigrationWindowTest, AFileReplacedAfterItWasChosenMustBeChosenAgain) {
    const auto [before, file, bytes] = freshStart("Corsal", tarvo::corsalSource(corsalPassword()));

    ServerWindow w;
    signInAndChoose(w, file);
    ASSERT_TRUE(migrarEnabled(w));
    const auto newer = folder.path("n", "Corsal.mdb");
    changedCorsal().write(newer);
    // rename replaces the chosen file at the same path, so only its contents changed after the
    // choice; the window notices this at Migrar.
    fs::rename(newer, file);

    migrate(w);
    EXPECT_EQ(w.dialogs.messages(), std::vector<std::string>{});
    ASSERT_EQ(w.dialogs.errors().size(), 1u);
    EXPECT_NE(w.dialogs.errors()[0].find("ha cambiado desde que se seleccionó. Selecciónelo de "
                                         "nuevo"),
              std::string::npos)
        << w.dialogs.errors()[0];
    EXPECT_EQ(snapshot("Corsal"), before);
    EXPECT_FALSE(fs::exists(work.path() / "sql.txt"));
    EXPECT_EQ(bulkFilesIn(executableFolder(), migration::planFor("Corsal").tablesToFill),
              std::vector<std::string>{});
    EXPECT_EQ(w.frm.conecAccPath(), "");  // closed: Migrar now says no source is open

    w.dialogs.clear();
    choose(w, file);
    migrate(w);
    EXPECT_EQ(w.dialogs.messages(), std::vector<std::string>{"Proceso terminado"});
    // The expected rows come from a new call to changedCorsal(), which applies the same changes to
    // the fixture.
    expectMigrated("Corsal", changedCorsal(), before);
}

TEST_F(MigrationWindowTest, ATableWithAColumnMoreRollsEverythingBackAndAFixedFileMigrates) {
    recreateDatabase("Corsal");
    ServerWindow w;
    w.typePassword(superuserPassword());
    // The target first holds a migrated office.
    const auto first = folder.path("a", "Corsal.mdb");
    tarvo::corsalSource(corsalPassword()).write(first);
    choose(w, first);
    // A first, good migration, so the rollback later has real migrated contents to preserve.
    migrate(w);
    ASSERT_EQ(w.dialogs.messages(), std::vector<std::string>{"Proceso terminado"});
    // A voucher's detail, which the next migration empties with its voucher.
    connectSuperuser("Corsal")->execute("insert into recibo_pago_d values (32, 9001)");
    const auto before = snapshot("Corsal");
    ASSERT_EQ(before.at("recibo_pago_d").size(), 1u);
    fs::remove(work.path() / "sql.txt");

    // Metro_Consumo, in the middle of the plan, has one column more than its target.
    auto broken = changedCorsal();
    auto& readings = broken.table("Metro_Consumo");
    // Each row gets a value for the added column so rows stay aligned with the columns; the file
    // then has 7 columns against the target's 6.
    readings.columns.push_back({"Observaciones", tarvo::ColumnType::Text, 20});
    for (auto& row : readings.rows) row.push_back(tarvo::Value::text("sobra"));
    const auto brokenFile = folder.path("b", "Corsal.mdb");
    broken.write(brokenFile);
    const std::string brokenBytes = readFile(brokenFile);

    w.dialogs.clear();
    choose(w, brokenFile);
    migrate(w);
    // Found before anything changed; then the report of the file's problems.
    const auto messages = w.dialogs.messages();
    // Two messages: the error for the table, then a report counting one problem in the file.
    ASSERT_EQ(messages.size(), 2u) << ::testing::PrintToString(messages);
    EXPECT_EQ(messages[0], "Error migrando la tabla Metro_Consumo");
    EXPECT_EQ(messages[1].rfind("Hay que corregir 1 problema en el fichero Corsal.mdb", 0), 0u)
        << messages[1];
    EXPECT_NE(messages[1].find("Metro_Consumo: la tabla del fichero tiene 7 columnas y la de "
                               "PostgreSQL 6\n"),
              std::string::npos)
        << messages[1];
    ASSERT_EQ(w.dialogs.errors().size(), 1u);
    EXPECT_EQ(w.dialogs.errors()[0],
              "La tabla Metro_Consumo del fichero no se corresponde con la de PostgreSQL: la "
              "tabla del fichero tiene 7 columnas y la de PostgreSQL 6.");
    EXPECT_TRUE(migrarEnabled(w));
    // Everything, including the added detail row, is as before: the failure rolled the whole
    // migration back.
    EXPECT_EQ(snapshot("Corsal"), before);
    EXPECT_EQ(bulkFilesIn(executableFolder(), migration::planFor("Corsal").tablesToFill),
              std::vector<std::string>{});
    EXPECT_EQ(readFile(brokenFile), brokenBytes);

    // The fixed file migrates.
    const auto fixed = changedCorsal();
    const auto fixedFile = folder.path("f", "Corsal.mdb");
    fixed.write(fixedFile);
    w.dialogs.clear();
    choose(w, fixedFile);
    migrate(w);
    EXPECT_EQ(w.dialogs.errors(), std::vector<std::string>{});
    EXPECT_EQ(w.dialogs.messages(), std::vector<std::string>{"Proceso terminado"});
    // The same before is reused because it already holds the first migration and the detail row;
    // expectMigrated expects the detail table emptied this time.
    expectMigrated("Corsal", fixed, before);
}

TEST_F(MigrationWindowTest, AnUpgradedCorsalRefusesTheMetroTableAndKeepsItsContents) {
    recreateDatabase("Corsal");
    {
        // Running the QNueva script as role Tarvo upgrades the database; afterwards metro ends
        // with a causa column, which is checked below.
        auto tarvo = connectAs("Tarvo", testCredentials().require("ClaveRol"), "Corsal");
        runScript(*tarvo, "QNueva");
    }
    const auto before = snapshot("Corsal");
    ASSERT_EQ(columnsOf(*connectSuperuser("Corsal"), "metro").back().name, "causa");
    const auto file = folder.path("c", "Corsal.mdb");
    tarvo::corsalSource(corsalPassword()).write(file);

    ServerWindow w;
    signInAndMigrate(w, file);
    const auto messages = w.dialogs.messages();
    ASSERT_EQ(messages.size(), 2u) << ::testing::PrintToString(messages);
    EXPECT_EQ(messages[0], "Error migrando la tabla Metro");
    EXPECT_EQ(messages[1].rfind("Hay que corregir 1 problema en el fichero Corsal.mdb", 0), 0u)
        << messages[1];
    ASSERT_EQ(w.dialogs.errors().size(), 1u);
    // The source's Metro has 14 columns against 15 in the upgraded target.
    EXPECT_NE(w.dialogs.errors()[0].find("tiene 14 columnas y la de PostgreSQL 15"),
              std::string::npos)
        << w.dialogs.errors()[0];
    EXPECT_TRUE(migrarEnabled(w));
    EXPECT_EQ(snapshot("Corsal"), before);
    EXPECT_EQ(bulkFilesIn(executableFolder(), migration::planFor("Corsal").tablesToFill),
              std::vector<std::string>{});
}

}  // namespace

namespace {

TEST_F(MigrationWindowTest, AWrongServerPasswordStopsBeforeAnyChange) {
    recreateDatabase("Corsal");
    const auto file = folder.path("c", "Corsal.mdb");
    tarvo::corsalSource(corsalPassword()).write(file);
    const auto before = snapshot("Corsal");

    ServerWindow w;
    // One extra character makes the superuser password wrong.
    w.typePassword(superuserPassword() + "x");
    choose(w, file);
    const std::string l1 = label(w, "l1"), l2 = label(w, "l2");
    migrate(w);
    // Only the wrong-password message appears, with no error, and the labels stay as they were.
    EXPECT_EQ(w.dialogs.messages(), std::vector<std::string>{kWrongPassword});
    EXPECT_EQ(w.dialogs.errors(), std::vector<std::string>{});
    EXPECT_EQ(label(w, "l1"), l1);
    EXPECT_EQ(label(w, "l2"), l2);
    EXPECT_EQ(snapshot("Corsal"), before);
    EXPECT_FALSE(fs::exists(work.path() / "sql.txt"));
    EXPECT_EQ(bulkFilesIn(executableFolder(), migration::planFor("Corsal").tablesToFill),
              std::vector<std::string>{});
    // Nothing was migrated: the button stays for another try with the right password.
    EXPECT_TRUE(w.get("Migrar")->isEnabled());
}

// A source without one of the tables: the one the patch reads fails before the first
// table is filled (no name in the message), any other when its turn comes.
TEST_F(MigrationWindowTest, ASourceWithoutATableRollsBackAndNamesIt) {
    recreateDatabase("Corsal");
    const auto good = folder.path("g", "Corsal.mdb");
    tarvo::corsalSource(corsalPassword()).write(good);
    ServerWindow w;
    // A good migration first, so before holds migrated contents that each failing case must leave
    // intact.
    signInAndMigrate(w, good);
    ASSERT_EQ(w.dialogs.messages(), std::vector<std::string>{"Proceso terminado"});
    const auto before = snapshot("Corsal");

    // Contrato's expected message ends right after "tabla " with no name, because that table fails
    // before any table is filled.
    const std::pair<const char*, const char*> cases[] = {
        {"Contrato", "Error migrando la tabla "},
        {"Directivo", "Error migrando la tabla Directivo"},
        {"Recibo_Pago", "Error migrando la tabla Recibo_Pago"},
    };
    for (const auto& [missing, message] : cases) {
        auto source = tarvo::corsalSource(corsalPassword());
        auto& tables = source.tables;
        // Each missing name must exist among the fixture's tables for find_if to find something to
        // erase.
        tables.erase(std::find_if(tables.begin(), tables.end(),
                                  [&](const auto& t) { return t.name == missing; }));
        // A sub-folder named after the missing table keeps the required bare name Corsal.mdb for
        // every case.
        const auto file = folder.path(missing, "Corsal.mdb");
        source.write(file);
        w.dialogs.clear();
        choose(w, file);
        migrate(w);
        EXPECT_EQ(w.dialogs.messages(), std::vector<std::string>{message}) << missing;
        EXPECT_EQ(w.dialogs.errors().size(), 1u) << missing;
        EXPECT_TRUE(migrarEnabled(w)) << missing;
        // Each failure rolls back, so the database matches the snapshot taken after the good
        // migration.
        EXPECT_EQ(snapshot("Corsal"), before) << missing;
        EXPECT_EQ(bulkFilesIn(executableFolder(), migration::planFor("Corsal").tablesToFill),
                  std::vector<std::string>{})
            << missing;
    }
}

}  // namespace

namespace {

// Once upgraded, metro ends with causa: a source whose Metro has it too migrates, and the
// audit trail logs each row the load inserts.
TEST_F(MigrationWindowTest, AnUpgradedCorsalTakesAMetroWithItsNewColumnAndLogsEveryRow) {
    recreateDatabase("Corsal");
    {
        auto tarvo = connectAs("Tarvo", testCredentials().require("ClaveRol"), "Corsal");
        runScript(*tarvo, "QNueva");
    }
    auto source = tarvo::corsalSource(corsalPassword());
    auto& meters = source.table("Metro");
    // Adds the Causa column to the source's Metro, matching the column the upgrade put at the end
    // of the target's metro.
    meters.columns.push_back({"Causa", tarvo::ColumnType::Text, 30});
    // One value per Metro row: plain text, an empty string, backslashes, characters outside ASCII
    // that exist in Windows-1252, and a null. The loop indexes causes by row, so Metro must have
    // at most five rows.
    const char* const causes[] = {"Roto por helada", "", "C:\\causa\\otra", "Ñ «€»", nullptr};
    for (std::size_t i = 0; i < meters.rows.size(); ++i)
        meters.rows[i].push_back(causes[i] ? tarvo::Value::text(causes[i]) : tarvo::Value::null());
    const auto file = folder.path("c", "Corsal.mdb");
    source.write(file);

    ServerWindow w;
    signInAndMigrate(w, file);
    EXPECT_EQ(w.dialogs.errors(), std::vector<std::string>{});
    EXPECT_EQ(w.dialogs.messages(), std::vector<std::string>{"Proceso terminado"});

    auto c = connectSuperuser("Corsal");
    for (const auto& entry : migration::planFor("Corsal").tablesToFill) {
        // Recibo_Pago is skipped because a Corsal migration leaves one fixed voucher there instead
        // of the source's rows.
        if (entry == "Recibo_Pago") continue;
        // expectedRows applies the zero patches, so the comparison needs no skip predicate.
        EXPECT_EQ(tableRows(*c, lowerCase(entry)), expectedRows(source.table(entry))) << entry;
    }
    // For each listed table, the audit trail must hold one INSERTAR entry per source row the load
    // inserted.
    for (const char* table : {"contrato", "metro", "metro_consumo", "metro_roto", "ruta"}) {
        EXPECT_EQ(queryValue(*c, std::string("select count(*) from usuario_bitacora where accion = "
                                             "'INSERTAR' and tabla = '") +
                                     table + "'"),
                  std::to_string(source.table(table).rows.size()))
            << table;
    }
}

}  // namespace
