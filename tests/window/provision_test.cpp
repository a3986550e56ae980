// The role and the creation of databases, driven through the real window.

#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <filesystem>
#include <fstream>
#include <map>

#include "provision/database_creator.h"
#include "support/test_files.h"
#include "support/window_fixture.h"

using namespace crearbd::test;
namespace fs = std::filesystem;

namespace {

// Runs each test in a working folder of its own: the diagnostic files go there.
class ProvisionTest : public ::testing::Test {
  protected:
    // dir_ is declared after work_ and members initialize in declaration order, so the folder
    // exists when its path is read.
    WorkingFolder work_;
    const fs::path dir_ = work_.path();
};

std::string label(ServerWindow& w, const char* name) {
    return w.get<QLabel>(name)->text().toStdString();
}

// Databases are dropped before the roles, because PostgreSQL refuses to drop a role that still
// owns a database. Administrador goes before Tarvo.
void dropTarvo() {
    for (const char* db : {"Corsal", "Exportar", "Empres", "Ex_brena", "Brena"}) dropDatabase(db);
    auto su = connectSuperuser("postgres");
    su->execute("drop role if exists \"Administrador\"");
    su->execute("drop role if exists \"Tarvo\"");
}

TEST_F(ProvisionTest, CrearUsuarioTarvoCreatesTheRoleOnceWithItsAttributes) {
    dropTarvo();
    auto su = connectSuperuser("postgres");
    // Recreated so that exactly one lower-case role exists when the test starts.
    su->execute("drop role if exists tarvo");
    su->execute("create role tarvo");  // another role by the lower-case name does not count
    ServerWindow w;
    w.typePassword(superuserPassword());
    w.click(button::kCreateRole);
    EXPECT_EQ(w.dialogs.messages(),
              std::vector<std::string>{"El usuario Tarvo fue creado satisfactoriamente"});
    // Casting to text fixes the compared forms: booleans read true or false, and the expiry must
    // be the stored value infinity rather than null.
    const auto rows = queryRows(
        *su,
        "select rolsuper::text, rolinherit::text, rolcreaterole::text, rolcreatedb::text, "
        "rolcanlogin::text, rolvaliduntil::text from pg_roles where rolname = 'Tarvo'");
    // Exactly one row: the quoted name Tarvo is matched by exact case and is distinct from tarvo.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], (Row{"true", "true", "true", "true", "true", "infinity"}));
    // The configured md5 form lets the plain password log in.
    auto tarvo = connectAs("Tarvo", testCredentials().require("ClaveRol"), "postgres");
    EXPECT_EQ(queryValue(*tarvo, "select current_user"), "Tarvo");

    // A second press changes nothing.
    w.dialogs.clear();
    // Same window and session. The lookup must find Tarvo by its exact name and skip the create.
    w.click(button::kCreateRole);
    EXPECT_EQ(w.dialogs.messages(), std::vector<std::string>{"Ya existe el usuario Tarvo"});
    // The count of 2 shows both roles still exist, so the second press neither dropped nor
    // duplicated anything.
    EXPECT_EQ(queryValue(*su, "select count(*) from pg_roles where rolname in ('Tarvo', 'tarvo')"),
              "2");
    su->execute("drop role tarvo");
}

// Forces the server to reject CREATE ROLE while still allowing the existence lookup, then checks
// that the error dialog carries the server's text with the password masked.
TEST_F(ProvisionTest, AFailedCrearUsuarioTarvoShowsTheServersTextButNotTheMd5Form) {
    dropTarvo();
    auto su = connectSuperuser("postgres");
    // New sessions of postgres are read-only: the lookup works, the CREATE ROLE fails.
    su->execute("alter role postgres set default_transaction_read_only = on");
    ServerWindow w;
    w.typePassword(superuserPassword());
    w.click(button::kCreateRole);
    // Reset right after the click and before any assertion that could end the test, so later
    // postgres sessions are writable again.
    su->execute("alter role postgres reset default_transaction_read_only");
    EXPECT_EQ(w.dialogs.messages(),
              std::vector<std::string>{"El usuario Tarvo no fue creado debido a un error."});
    ASSERT_EQ(w.dialogs.errors().size(), 1u);
    const std::string error = w.dialogs.errors()[0];
    EXPECT_NE(error.find("read-only transaction"), std::string::npos) << error;
    // The statement quoted in the error shows the password as eight asterisks, and the md5 value
    // from the credentials must appear nowhere in it.
    EXPECT_NE(error.find("'********'"), std::string::npos) << error;
    EXPECT_EQ(error.find(testCredentials().require("ClaveRolMd5")), std::string::npos) << error;
    // Puts the role back for the tests that follow, since dropTarvo removed it.
    ensureRoleTarvo();
}

// A wrong superuser password stops at the connection: one message and no error dialog.
TEST_F(ProvisionTest, CrearUsuarioTarvoWithAWrongPasswordDoesNothing) {
    ServerWindow w;
    w.typePassword("mala");
    w.click(button::kCreateRole);
    EXPECT_EQ(w.dialogs.messages(), std::vector<std::string>{kWrongPassword});
    EXPECT_TRUE(w.dialogs.errors().empty());
}

// Walks one creation of Exportar end to end: progress values, status labels at the moment of the
// message, the diagnostic file, and the owner, encoding and collation of the new database.
TEST_F(ProvisionTest, ANewDatabaseIsCreatedWithItsProgressAndDiagnosticFile) {
    ensureRoleTarvo();
    dropDatabase("Exportar");
    ServerWindow w;
    w.typePassword(superuserPassword());
    std::vector<int> bar;
    auto* pb = w.get<QProgressBar>("PB");
    // Records every value the bar takes, including its reset after the message.
    QObject::connect(pb, &QProgressBar::valueChanged, [&](int v) { bar.push_back(v); });
    std::vector<std::string> labelsAtMessage;
    // Called as each dialog is shown. It captures both labels and the bar while the success
    // message is on screen, before the window resets them.
    w.dialogs.onShow = [&](const ScriptedDialogs::Shown&) {
        labelsAtMessage.push_back(label(w, "l1") + "|" + label(w, "l2") + "|" +
                                  std::to_string(pb->value()));
    };
    w.click(button::kCreateExportar);
    EXPECT_EQ(w.dialogs.messages(),
              std::vector<std::string>{"Proceso realizado satisfactoriamente"});
    EXPECT_EQ(labelsAtMessage,
              std::vector<std::string>{"Espere por favor:|Creando base de datos Exportar|100"});
    // 25 and 75 mark the steps, 100 is reached before the message, and 0 comes after it when the
    // window resets.
    EXPECT_EQ(bar, (std::vector<int>{25, 75, 100, 0}));
    EXPECT_EQ(label(w, "l1"), "");
    EXPECT_EQ(label(w, "l2"), "");
    // After a successful creation the session's connection is closed.
    EXPECT_FALSE(w.frm.session().conecPos().isOpen());
    // The diagnostic file holds the create statement followed by CRLF. A new database uses
    // CreaDB2.txt; CreaDB1.txt appears only when an existing database is replaced, as the Ex_brena
    // tests show.
    EXPECT_EQ(readFile(dir_ / "CreaDB2.txt"), crearbd::provision::createDatabaseSql(
                                                  "Exportar", crearbd::provision::spanishLocale()) +
                                                  "\r\n");
    EXPECT_FALSE(fs::exists(dir_ / "CreaDB1.txt"));
    auto su = connectSuperuser("postgres");
    EXPECT_EQ(databaseOwner(*su, "Exportar"), "Tarvo");
    const auto settings =
        queryRows(*su,
                  "select pg_encoding_to_char(encoding), datcollate, datctype from pg_database "
                  "where datname = 'Exportar'");
    EXPECT_EQ(settings[0][0], "SQL_ASCII");
    EXPECT_EQ(settings[0][1], crearbd::provision::spanishLocale());
    // Connecting to the new database and finding tables shows that its schema script ran.
    auto db = connectSuperuser("Exportar");
    EXPECT_FALSE(tablesOf(*db).empty());
}

TEST_F(ProvisionTest, ALinkPlantedAsTheDiagnosticFileIsReplacedNotFollowed) {
    ensureRoleTarvo();
    dropDatabase("Exportar");
    const fs::path victim = dir_ / "victima.conf";
    std::ofstream(victim) << "intacto\n";
    // CreaDB2.txt starts as a symbolic link to victima.conf. Writing through the link would change
    // that file.
    fs::create_symlink(victim, dir_ / "CreaDB2.txt");
    ServerWindow w;
    w.typePassword(superuserPassword());
    w.click(button::kCreateExportar);
    EXPECT_TRUE(w.dialogs.errors().empty());
    EXPECT_EQ(readFile(victim), "intacto\n");
    // symlink_status inspects the name itself, not its target, so this checks that a regular file
    // now sits under the name.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir_ / "CreaDB2.txt")));
    EXPECT_EQ(readFile(dir_ / "CreaDB2.txt"), crearbd::provision::createDatabaseSql(
                                                  "Exportar", crearbd::provision::spanishLocale()) +
                                                  "\r\n");
    EXPECT_TRUE(databaseExists("Exportar"));
}

TEST_F(ProvisionTest, AnExistingDatabaseKeptWhenTheAnswerIsNo) {
    recreateDatabase("Ex_brena");
    {
        auto db = connectSuperuser("Ex_brena");
        db->execute("create table marca (a int)");
    }
    ServerWindow w;
    w.typePassword(superuserPassword());
    // The scripted No to the replace question.
    w.dialogs.answers.push_back(false);
    w.click(button::kCreateExBrena);
    EXPECT_EQ(w.dialogs.questions(),
              std::vector<std::string>{
                  "La base de datos Ex_brena ya existe. ¿Eliminar y volver a crear?"});
    EXPECT_EQ(w.dialogs.messages(),
              std::vector<std::string>{"Ya existe la base de datos Ex_brena"});
    EXPECT_EQ(label(w, "l1"), "");
    EXPECT_EQ(label(w, "l2"), "");
    // Declining writes neither diagnostic file.
    EXPECT_FALSE(fs::exists(dir_ / "CreaDB1.txt"));
    EXPECT_FALSE(fs::exists(dir_ / "CreaDB2.txt"));
    auto db = connectSuperuser("Ex_brena");
    // The marker table is still there, so the database was kept.
    EXPECT_EQ(queryValue(*db, "select count(*) from pg_class where relname = 'marca'"), "1");
}

TEST_F(ProvisionTest, AnExistingDatabaseIsReplacedWhenTheAnswerIsYes) {
    recreateDatabase("Ex_brena");
    {
        auto db = connectSuperuser("Ex_brena");
        db->execute("create table marca (a int)");
    }
    ServerWindow w;
    w.typePassword(superuserPassword());
    // The scripted Yes lets the window drop and rebuild Ex_brena.
    w.dialogs.answers.push_back(true);
    w.click(button::kCreateExBrena);
    EXPECT_EQ(w.dialogs.messages(),
              std::vector<std::string>{"Proceso realizado satisfactoriamente"});
    // Replacing an existing database writes CreaDB1.txt and not CreaDB2.txt.
    EXPECT_TRUE(fs::exists(dir_ / "CreaDB1.txt"));
    EXPECT_FALSE(fs::exists(dir_ / "CreaDB2.txt"));
    auto db = connectSuperuser("Ex_brena");
    // The marker table is gone, so the database was dropped and built again.
    EXPECT_EQ(queryValue(*db, "select count(*) from pg_class where relname = 'marca'"), "0");
}

TEST_F(ProvisionTest, ADatabaseInUseIsNotDropped) {
    recreateDatabase("Ex_brena");
    // holder keeps a session on Ex_brena open through the click, so the server refuses the drop.
    auto holder = connectSuperuser("Ex_brena");
    holder->execute("create table marca (a int)");
    ServerWindow w;
    w.typePassword(superuserPassword());
    w.dialogs.answers.push_back(true);
    w.click(button::kCreateExBrena);
    EXPECT_EQ(w.dialogs.messages(),
              std::vector<std::string>{"No se pudo eliminar la base de datos Ex_brena. Compruebe "
                                       "que no esté siendo usada por otro programa."});
    ASSERT_EQ(w.dialogs.errors().size(), 1u);  // the server's own text follows
    EXPECT_NE(w.dialogs.errors()[0].find("being accessed by other users"), std::string::npos)
        << w.dialogs.errors()[0];
    // The marker table is checked through the same open session, proving the database was never
    // dropped.
    EXPECT_EQ(queryValue(*holder, "select count(*) from pg_class where relname = 'marca'"), "1");
    EXPECT_TRUE(w.get("Panel1")->isEnabled());  // the window stays usable
}

// With a wrong password this button reports the message twice. Nothing reaches the server: no
// database, no diagnostic file, and l1 keeps no status text.
TEST_F(ProvisionTest, AWrongPasswordShowsTheMessageTwiceAndCreatesNothing) {
    dropDatabase("Brena");
    ServerWindow w;
    w.typePassword("mala");
    w.click(button::kCreateBrena);
    EXPECT_EQ(w.dialogs.messages(), (std::vector<std::string>{kWrongPassword, kWrongPassword}));
    EXPECT_TRUE(w.dialogs.errors().empty());
    EXPECT_FALSE(databaseExists("Brena"));
    EXPECT_FALSE(fs::exists(dir_ / "CreaDB2.txt"));
    EXPECT_EQ(label(w, "l1"), "");
}

TEST_F(ProvisionTest, AFailingCreateIsReportedWithTheServersText) {
    // Without the role Tarvo the create statement fails and the server names the role.
    dropTarvo();
    ServerWindow w;
    w.typePassword(superuserPassword());
    w.click(button::kCreateExportar);
    EXPECT_EQ(
        w.dialogs.messages(),
        std::vector<std::string>{"No se pudo crear la base de datos Exportar. Ocurrió un error"});
    ASSERT_EQ(w.dialogs.errors().size(), 1u);
    EXPECT_NE(w.dialogs.errors()[0].find("\"Tarvo\" does not exist"), std::string::npos)
        << w.dialogs.errors()[0];
    // The failed create leaves no database behind.
    EXPECT_FALSE(databaseExists("Exportar"));
    ensureRoleTarvo();
}

TEST_F(ProvisionTest, AFailingScriptLeavesTheNewDatabaseEmptyAndSaysSo) {
    // A seeded password longer than its column makes the Corsal script fail at its seeds.
    ensureRoleTarvo();
    dropDatabase("Corsal");
    auto values =
        std::map<std::string, std::string>{{"ClaveAdministradorInicial", std::string(300, '7')}};
    // The window takes these credentials in place of its defaults.
    ServerWindow w(crearbd::platform::Credentials::fromValues(values));
    w.typePassword(superuserPassword());
    std::vector<int> bar;
    QObject::connect(w.get<QProgressBar>("PB"), &QProgressBar::valueChanged,
                     [&](int v) { bar.push_back(v); });
    w.click(button::kCreateCorsal);
    EXPECT_EQ(w.dialogs.messages(),
              std::vector<std::string>{
                  "No se pudieron crear los objetos de la base de datos Corsal. Ocurrió un error"});
    ASSERT_EQ(w.dialogs.errors().size(), 1u);
    EXPECT_NE(w.dialogs.errors()[0].find("value too long"), std::string::npos)
        << w.dialogs.errors()[0];
    // There is no 100 this time: the bar drops from 75 back to 0 when the script fails.
    EXPECT_EQ(bar, (std::vector<int>{25, 75, 0}));
    EXPECT_EQ(label(w, "l2"), "Creando base de datos Corsal");  // labels keep their text
    // After a failed script the connection stays open, unlike the success case.
    EXPECT_TRUE(w.frm.session().conecPos().isOpen());
    auto db = connectSuperuser("Corsal");
    // The database itself remains but holds no table.
    EXPECT_TRUE(tablesOf(*db).empty());
}

TEST_F(ProvisionTest, AMissingSettingStopsBeforeAnythingIsDropped) {
    recreateDatabase("Empres");
    // Empty settings with a named file: the error must name both the missing key and that path.
    ServerWindow w(crearbd::platform::Credentials::fromValues({}, "/etc/crearbd/x.conf"));
    w.typePassword(superuserPassword());
    w.dialogs.answers.push_back(true);
    w.click(button::kCreateEmpres);
    // No replace question was asked, so the queued Yes is never used and Empres keeps its tables.
    EXPECT_TRUE(w.dialogs.questions().empty());
    ASSERT_EQ(w.dialogs.errors().size(), 1u);
    EXPECT_NE(w.dialogs.errors()[0].find("ClaveAdministradorInicial"), std::string::npos);
    EXPECT_NE(w.dialogs.errors()[0].find("/etc/crearbd/x.conf"), std::string::npos);
    auto db = connectSuperuser("Empres");
    EXPECT_FALSE(tablesOf(*db).empty());
}

TEST_F(ProvisionTest, AllFiveButtonsInstallTheirSchemas) {
    ensureRoleTarvo();
    const std::vector<std::pair<const char*, const char*>> buttons = {
        {button::kCreateCorsal, "Corsal"},
        {button::kCreateExportar, "Exportar"},
        {button::kCreateEmpres, "Empres"},
        {button::kCreateExBrena, "Ex_brena"},
        {button::kCreateBrena, "Brena"}};
    ServerWindow w;
    w.typePassword(superuserPassword());
    for (const auto& [button, name] : buttons) {
        SCOPED_TRACE(name);
        // Before each button the recorded dialogs are cleared and a Yes is queued, for the case
        // where the database already exists from an earlier test.
        w.dialogs.clear();
        w.dialogs.answers.push_back(true);
        w.click(button);
        EXPECT_EQ(w.dialogs.messages(),
                  std::vector<std::string>{"Proceso realizado satisfactoriamente"});
        auto db = connectSuperuser(name);
        // At least three tables counts as the schema having been installed.
        EXPECT_GE(tablesOf(*db).size(), 3u);
        EXPECT_EQ(databaseOwner(*db, name), "Tarvo");
    }
}

}  // namespace
