// The copy made before each destructive action: where it goes, how it is announced, that it
// gives back every row (restaurar, and plain pg_restore into a scratch database), that a
// question answered No makes none, the retention, and the journal of actions.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <fstream>
#include <utility>

#include "actions/copy_guard.h"
#include "copies_support.h"
#include "product/databases.h"
#include "safety/copy_folder.h"

using namespace crearbd;
using namespace crearbd::test;
using actions::ActionId;
using actions::Outcome;
using actions::Request;
namespace fs = std::filesystem;

namespace {

// Brena, installed, with rows of its own that a re-creation would lose.
void brenaWithData() {
    // Runs whole catalogue actions through the CatalogueRun fixture against a live server and
    // checks the copies they leave behind. Each test shapes a database, takes a snapshot, runs an
    // action with scripted Yes/No answers, and compares snapshots, copy names, modes and journal
    // lines. A copy is judged twice: by plain pg_restore into a scratch database and by the
    // catalogue's own restore action, and both must give back the snapshot taken before the
    // action. brenaWithData is the shared setup and expectOneCopy the shared check.
    recreateDatabase("Brena");
    auto c = connectSuperuser("Brena");
    // The doubled quote and the non-ASCII letter make the restore comparisons also cover quoting
    // and character bytes. Each change here differs from what a fresh creation seeds.
    c->execute("update config set nombreemp = 'Empresa ''de antes'' ñ'");
    c->execute("delete from meses where idmes = 12");
    c->execute("insert into mesano values (3, '2026', 202603), (4, '2026', 202604)");
}

// The one copy the run made, checked as a copy must be: named after the database and the
// action, 0600 in a 0700 folder, and announced after the action's own messages.
fs::path expectOneCopy(const std::vector<fs::path>& copies, const std::string& database,
                       const std::string& action, const ScriptedDialogs& dialogs) {
    EXPECT_EQ(copies.size(), 1u);
    // Returns an empty path when the count is wrong, so callers ASSERT on emptiness instead of
    // reading a copy that is not there.
    if (copies.size() != 1) return {};
    const fs::path copy = copies.front();
    const std::string name = copy.filename().string();
    EXPECT_TRUE(safety::CopyFolder::isCopyOf(name, database)) << name;
    EXPECT_TRUE(name.ends_with("-" + action + ".dump")) << name;
    EXPECT_EQ(modeOf(copy), 0600u);
    EXPECT_EQ(modeOf(copy.parent_path()), 0700u);
    const auto messages = dialogs.messages();
    EXPECT_FALSE(messages.empty());
    if (!messages.empty()) {
        // The announcement has to be the last message, coming after the action's own.
        EXPECT_EQ(messages.back(), actions::copyAnnouncement(copy));
    }
    return copy;
}

}  // namespace

TEST_F(CatalogueRun, CreatingOverADatabaseCopiesItFirstAndTheCopyGivesEveryRowBack) {
    brenaWithData();
    const ServerSnapshot before = serverSnapshot("Brena");

    // The single true answers Yes to the one confirmation the creation asks for.
    ASSERT_EQ(run({ActionId::CreateDatabase, &product::kBrena}, {true}), Outcome::Done)
        << ::testing::PrintToString(view.scripted.errors());
    const auto messages = view.scripted.messages();
    ASSERT_GE(messages.size(), 2u);
    // Second to last because the copy announcement follows the success message.
    EXPECT_EQ(messages[messages.size() - 2], "Proceso realizado satisfactoriamente");
    const fs::path copy = expectOneCopy(copies(), "Brena", "crear-base", view.scripted);
    ASSERT_FALSE(copy.empty());
    ASSERT_NE(serverSnapshot("Brena"), before);  // the re-created database holds the seed rows
    // The copy shows itself while it is made, then the creation's labels come back.
    using Labels = std::pair<std::string, std::string>;
    ASSERT_GE(view.statuses.size(), 3u) << ::testing::PrintToString(view.statuses);
    // The first three statuses show the copy being made inside the creation: the creation label,
    // the copy label, then the creation label again.
    const std::vector<Labels> shown(view.statuses.begin(), view.statuses.begin() + 3);
    EXPECT_EQ(shown, (std::vector<Labels>{
                         {"Espere por favor:", "Creando base de datos Brena"},
                         {"Espere.", "Haciendo copia de seguridad de la base de datos Brena."},
                         {"Espere por favor:", "Creando base de datos Brena"}}))
        << ::testing::PrintToString(view.statuses);

    // The snapshot is taken before the restore action below, which would replace Brena's current
    // contents.
    EXPECT_EQ(restoredIntoScratch(copy, "copia_prueba"), before);

    // No product is given, only the copy's path, yet the confirmation names Brena.
    ASSERT_EQ(run({ActionId::RestoreCopy, nullptr, copy.string()}, {true}), Outcome::Done)
        << ::testing::PrintToString(view.scripted.errors());
    EXPECT_EQ(serverSnapshot("Brena"), before);
    ASSERT_EQ(view.scripted.questions().size(), 1u);
    EXPECT_TRUE(contains(view.scripted.questions().front(), "Brena"));
    // The state it replaced was copied first.
    const auto after = copies();
    // Restoring first copies the state it replaces, so the folder holds the crear-base copy plus
    // one restaurar copy.
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(std::count_if(after.begin(), after.end(),
                            [](const fs::path& p) {
                                return p.filename().string().ends_with("-restaurar.dump");
                            }),
              1);
}

TEST_F(CatalogueRun, ANoMakesNoCopyAndADatabaseNotThereYetNeedsNone) {
    brenaWithData();
    // With No the action declines, and no copy is made.
    EXPECT_EQ(run({ActionId::CreateDatabase, &product::kBrena}, {false}), Outcome::Declined);
    EXPECT_TRUE(copies().empty());

    // With Ex_brena gone the creation overwrites nothing, so no answers are scripted and no copy
    // should appear.
    dropDatabase("Ex_brena");
    EXPECT_EQ(run({ActionId::CreateDatabase, &product::kExBrena}), Outcome::Done);
    EXPECT_TRUE(copies().empty());
    EXPECT_EQ(view.scripted.messages().back(), "Proceso realizado satisfactoriamente");
}

TEST_F(CatalogueRun, AMigrationOverDataCopiesTheTargetFirst) {
    recreateDatabase("Corsal");
    SourceFolder sources;
    const auto first = sources.path("uno", "Corsal.mdb");
    tarvo::corsalSource(desktopPassword("Corsal")).write(first);
    WorkingFolder work;  // sql.txt
    ASSERT_EQ(run({ActionId::MigrateFile, nullptr, first.string()}, {true}), Outcome::Done)
        << ::testing::PrintToString(view.scripted.errors());
    const ServerSnapshot migrated = serverSnapshot("Corsal");
    const auto firstCopies = copies();
    ASSERT_EQ(firstCopies.size(), 1u);  // the empty schema was copied too

    auto fewer = tarvo::corsalSource(desktopPassword("Corsal"));
    // Keeping one row of Ruta_Mes makes the second migration's result differ from the first, so
    // the restore can be told apart from it.
    fewer.table("Ruta_Mes").rows.resize(1);
    const auto second = sources.path("dos", "Corsal.mdb");
    fewer.write(second);
    ASSERT_EQ(run({ActionId::MigrateFile, nullptr, second.string()}, {true}), Outcome::Done)
        << ::testing::PrintToString(view.scripted.errors());
    // rfind with position 0 tests for a prefix: the last message has to start with the copy
    // announcement.
    EXPECT_EQ(view.scripted.messages().back().rfind("Copia de seguridad", 0), 0u);
    std::vector<fs::path> made;
    // Leaving out the first migration's copy lets expectOneCopy see only the copy made before the
    // second migration, which holds the first migration's rows.
    for (const auto& c : copies()) {
        if (c != firstCopies.front()) made.push_back(c);
    }
    const fs::path copy = expectOneCopy(made, "Corsal", "migrar", view.scripted);
    ASSERT_FALSE(copy.empty());
    ASSERT_NE(serverSnapshot("Corsal"), migrated);

    EXPECT_EQ(restoredIntoScratch(copy, "copia_prueba"), migrated);
    ASSERT_EQ(run({ActionId::RestoreCopy, nullptr, copy.string()}, {true}), Outcome::Done)
        << ::testing::PrintToString(view.scripted.errors());
    EXPECT_EQ(serverSnapshot("Corsal"), migrated);
}

// Antes de Prefoliar and the upgrade log in as Tarvo on localhost:5432.
TEST_F(CatalogueRun, AntesDePrefoliarCopiesCorsalFirst) {
    CREARBD_SKIP_UNLESS_DEFAULT_PORT();
    recreateDatabase("Corsal");
    EngineMigration("Corsal", tarvo::corsalSource(desktopPassword("Corsal")));
    // The office's Corsal has been upgraded (it has the user log) and pre-numbered.
    runScript(
        *connectAs("Tarvo", testCredentials().require(platform::Credentials::kClaveRol), "Corsal"),
        "QNueva");
    connectSuperuser("Corsal")->execute("update oficina set prefoliada = true, foliada = true");
    const ServerSnapshot before = serverSnapshot("Corsal");

    ASSERT_EQ(run({ActionId::BeforePrefoliar}), Outcome::Done)
        << ::testing::PrintToString(view.scripted.errors());
    const fs::path copy = expectOneCopy(copies(), "Corsal", "antes-de-prefoliar", view.scripted);
    ASSERT_FALSE(copy.empty());
    // The action has to change Corsal; otherwise the restore comparisons below would pass without
    // restoring anything.
    ASSERT_NE(serverSnapshot("Corsal"), before);

    EXPECT_EQ(restoredIntoScratch(copy, "copia_prueba"), before);
    ASSERT_EQ(run({ActionId::RestoreCopy, nullptr, copy.string()}, {true}), Outcome::Done)
        << ::testing::PrintToString(view.scripted.errors());
    EXPECT_EQ(serverSnapshot("Corsal"), before);
}

TEST_F(CatalogueRun, TheUpgradeCopiesEveryDatabaseItChangesBeforeTheFirstScript) {
    CREARBD_SKIP_UNLESS_DEFAULT_PORT();
    recreateDatabase("Corsal");
    recreateDatabase("Exportar");
    recreateDatabase("Empres");
    EngineMigration("Corsal", tarvo::corsalSource(desktopPassword("Corsal")));
    const ServerSnapshot before = serverSnapshot("Corsal");

    ASSERT_EQ(run({ActionId::UpgradeCorsal}), Outcome::Done)
        << ::testing::PrintToString(view.scripted.errors());
    const auto made = copies();
    // One copy per database the upgrade touches; the loop then requires exactly one for each name.
    ASSERT_EQ(made.size(), 3u);
    for (const char* database : {"Corsal", "Exportar", "Empres"}) {
        EXPECT_EQ(std::count_if(made.begin(), made.end(),
                                [database](const fs::path& p) {
                                    return safety::CopyFolder::isCopyOf(p.filename().string(),
                                                                        database);
                                }),
                  1)
            << database;
    }
    const auto corsal = std::find_if(made.begin(), made.end(), [](const fs::path& p) {
        return safety::CopyFolder::isCopyOf(p.filename().string(), "Corsal");
    });
    ASSERT_NE(corsal, made.end());
    EXPECT_EQ(restoredIntoScratch(*corsal, "copia_prueba"), before);

    // Put back, every table of the copy holds its rows as before the upgrade; the tables the
    // upgrade added stay.
    ASSERT_EQ(run({ActionId::RestoreCopy, nullptr, corsal->string()}, {true}), Outcome::Done)
        << ::testing::PrintToString(view.scripted.errors());
    const ServerSnapshot restored = serverSnapshot("Corsal");
    // Only the tables in `before` are compared, because the restore leaves the tables added by the
    // upgrade in place.
    for (const auto& [table, rows] : before) {
        ASSERT_TRUE(restored.count(table)) << table;
        EXPECT_EQ(restored.at(table), rows) << table;
    }
}

// What the upgrade's copy is for, on any test server: the upgrade scripts run here on a
// superuser connection of the test's own, and the copy made before them is put back over the
// upgraded database (its new columns, triggers and functions in place).
TEST_F(CatalogueRun, ACopyFromBeforeTheUpgradeGoesBackOverTheUpgradedDatabase) {
    recreateDatabase("Corsal");
    EngineMigration("Corsal", tarvo::corsalSource(desktopPassword("Corsal")));
    const ServerSnapshot before = serverSnapshot("Corsal");
    const auto settings = credentials();
    // The copy is made through CopyGuard directly, and the script runs on the test's own superuser
    // connection below.
    actions::CopyGuard guard(settings, view.session, "modificar-corsal", {}, nullptr);
    // Copied before the script runs, so the copy holds the state from before the upgrade.
    guard.copy("Corsal", actions::Login::Superuser);
    ASSERT_EQ(guard.copies().size(), 1u);
    runScript(*connectSuperuser("Corsal"), "QNueva");
    ASSERT_NE(serverSnapshot("Corsal"), before);

    ASSERT_EQ(run({ActionId::RestoreCopy, nullptr, guard.copies().front().string()}, {true}),
              Outcome::Done)
        << ::testing::PrintToString(view.scripted.errors());
    const ServerSnapshot restored = serverSnapshot("Corsal");
    for (const auto& [table, rows] : before) {
        ASSERT_TRUE(restored.count(table)) << table;
        EXPECT_EQ(restored.at(table), rows) << table;
    }
}

TEST_F(CatalogueRun, RetentionKeepsTheNewestCopiesOfEachDatabaseAndNothingElseGoes) {
    brenaWithData();
    fs::create_directories(copyFolder());
    // owner_all gives the folder 0700, the mode expectOneCopy requires of a copy folder.
    fs::permissions(copyFolder(), fs::perms::owner_all);
    // Older copies of Brena, a copy of another database, and names that only look alike.
    const std::vector<std::string> old = {"Brena-20200101-000000-crear-base.dump",
                                          "Brena-20200102-000000-migrar.dump",
                                          "Brena-20200103-000000-restaurar.dump"};
    // These have to survive retention: another database, a name without a timestamp, an extra
    // suffix, lowercase, and a timestamp one digit short.
    const std::vector<std::string> others = {
        "Corsal-20200101-000000-migrar.dump", "Brena-notas.dump",
        "Brena-20200101-000000-crear-base.dump.bak", "brena-20200101-000000-crear-base.dump",
        "Brena-2020010-000000-crear-base.dump"};
    long long stamp = 1577836800;  // 2020-01-01
    for (const auto& name : old) {
        std::ofstream(copyFolder() / name) << "x";
        // Each old copy is stamped 86400 seconds after the one before, so their ages follow their
        // order in the list.
        const struct utimbuf times { stamp, stamp };
        ::utime((copyFolder() / name).c_str(), &times);
        stamp += 86400;
    }
    // These are written with the current time, newer than the old copies, so they survive only
    // because retention does not treat them as Brena copies.
    for (const auto& name : others) std::ofstream(copyFolder() / name) << "x";

    actions::Catalogue catalogue;
    // With 3 old copies and 2 creations there are 5 Brena copies. Keeping 2 leaves just the two
    // new crear-base copies.
    const auto settings = credentials("CopiasAConservar=2");
    ASSERT_EQ(run(catalogue, {ActionId::CreateDatabase, &product::kBrena}, settings, {true}),
              Outcome::Done)
        << ::testing::PrintToString(view.scripted.errors());
    ASSERT_EQ(run(catalogue, {ActionId::CreateDatabase, &product::kBrena}, settings, {true}),
              Outcome::Done)
        << ::testing::PrintToString(view.scripted.errors());

    std::vector<std::string> brena;
    for (const auto& name : filesIn(copyFolder())) {
        if (safety::CopyFolder::isCopyOf(name, "Brena")) brena.push_back(name);
    }
    ASSERT_EQ(brena.size(), 2u) << ::testing::PrintToString(brena);
    for (const auto& name : brena) {
        EXPECT_TRUE(name.ends_with("-crear-base.dump"));
        EXPECT_EQ(std::find(old.begin(), old.end(), name), old.end()) << name;
    }
    for (const auto& name : others) EXPECT_TRUE(fs::exists(copyFolder() / name)) << name;

    // The copy being restored is never one that the retention removes.
    const fs::path older = copyFolder() / brena.front();
    // With a limit of 1 and a new restaurar copy made by the restore, retention removes the other
    // crear-base copy but keeps the one being restored.
    ASSERT_EQ(run(catalogue, {ActionId::RestoreCopy, nullptr, older.string()},
                  credentials("CopiasAConservar=1"), {true}),
              Outcome::Done)
        << ::testing::PrintToString(view.scripted.errors());
    EXPECT_TRUE(fs::exists(older));
    EXPECT_FALSE(fs::exists(copyFolder() / brena.back()));
}

TEST_F(CatalogueRun, CopiesTurnedOffLeaveTheJournal) {
    brenaWithData();
    actions::Catalogue catalogue;
    // CopiasDeSeguridad=0 turns copies off while the journal stays on.
    ASSERT_EQ(run(catalogue, {ActionId::CreateDatabase, &product::kBrena},
                  credentials("CopiasDeSeguridad=0"), {true}),
              Outcome::Done);
    EXPECT_TRUE(copies().empty());
    EXPECT_EQ(view.scripted.messages().back(), "Proceso realizado satisfactoriamente");
    const auto lines = journalLines();
    // One start line and one end line for the single run.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(contains(lines[1], "accion=crear-base bases=Brena fin resultado=hecho"))
        << lines[1];
    EXPECT_FALSE(contains(lines[1], "copia="));
}

TEST_F(CatalogueRun, TheJournalHasAStartAndAnEndLinePerActionAndNoSecret) {
    brenaWithData();
    actions::Catalogue catalogue;
    const auto settings = credentials();
    // A declined run still writes a start and an end line, so three runs give six lines.
    EXPECT_EQ(run(catalogue, {ActionId::CreateDatabase, &product::kBrena}, settings, {false}),
              Outcome::Declined);
    EXPECT_EQ(run(catalogue, {ActionId::CreateDatabase, &product::kBrena}, settings, {true}),
              Outcome::Done);
    // The dump does not exist, so the restore fails with no database known, and its lines read
    // bases=-.
    EXPECT_EQ(run(catalogue, {ActionId::RestoreCopy, nullptr, "/no/existe.dump"}, settings),
              Outcome::Failed);

    const auto lines = journalLines();
    ASSERT_EQ(lines.size(), 6u) << ::testing::PrintToString(lines);
    EXPECT_TRUE(contains(lines[0], " accion=crear-base bases=Brena inicio")) << lines[0];
    EXPECT_TRUE(contains(lines[1], " accion=crear-base bases=Brena fin resultado=rechazado"))
        << lines[1];
    // lines[3] ends the second creation and carries the path of the copy it made.
    EXPECT_TRUE(
        contains(lines[3], " fin resultado=hecho copia=" + copyFolder().string() + "/Brena-"))
        << lines[3];
    EXPECT_TRUE(contains(lines[4], " accion=restaurar bases=- inicio")) << lines[4];
    EXPECT_TRUE(contains(lines[5], " accion=restaurar bases=- fin resultado=fallido")) << lines[5];
    for (const auto& line : lines) EXPECT_TRUE(contains(line, " cuenta=")) << line;

    const std::string text = readFile(journalFile());
    for (const char* secret :
         {platform::Credentials::kClaveRol, platform::Credentials::kClaveRolMd5,
          platform::Credentials::kClaveAdministradorInicial}) {
        // None of the credential secrets may appear anywhere in the journal file.
        EXPECT_FALSE(contains(text, testCredentials().require(secret))) << secret;
    }
    EXPECT_FALSE(contains(text, superuserPassword()));
    // The journal is 0640 in a 0750 folder, looser than the 0600 and 0700 of the copies.
    EXPECT_EQ(modeOf(journalFile()), 0640u);
    EXPECT_EQ(modeOf(journalFile().parent_path()), 0750u);
}

// A copy that cannot go back whole goes back not at all: here it grants a role that no longer
// exists, which fails after its tables were dropped and made again in the same transaction.
TEST_F(CatalogueRun, ARestoreThatFailsLeavesTheDatabaseAsItWas) {
    brenaWithData();
    {
        auto c = connectSuperuser("Brena");
        c->execute("drop role if exists prueba_copia");
        // The grant on config goes into the copy made below and depends on this role existing.
        c->execute("create role prueba_copia; grant select on config to prueba_copia");
    }
    ASSERT_EQ(run({ActionId::CreateDatabase, &product::kBrena}, {true}), Outcome::Done)
        << ::testing::PrintToString(view.scripted.errors());
    ASSERT_EQ(copies().size(), 1u);
    const fs::path copy = copies().front();
    // This row is added after the copy, so the database "as it was" includes it while the copy
    // lacks it.
    connectSuperuser("Brena")->execute("insert into mesano values (5, '2026', 202605)");
    // With the role gone, the copy's grant fails after its tables were dropped and made again.
    connectSuperuser("postgres")->execute("drop role prueba_copia");
    const ServerSnapshot before = serverSnapshot("Brena");

    EXPECT_EQ(run({ActionId::RestoreCopy, nullptr, copy.string()}, {true}), Outcome::Failed);
    ASSERT_EQ(view.scripted.errors().size(), 1u);
    EXPECT_TRUE(contains(view.scripted.errors().front(),
                         "No se pudo restaurar la copia " + copy.string() +
                             " en la base de datos Brena, que queda como estaba"))
        << view.scripted.errors().front();
    EXPECT_TRUE(contains(view.scripted.errors().front(), "prueba_copia"))
        << view.scripted.errors().front();
    // The whole restore was rolled back, so the snapshot still includes the row added after the
    // copy.
    EXPECT_EQ(serverSnapshot("Brena"), before);
}
