// The upgrade and maintenance buttons through the real window: they log in as Tarvo on
// connections of their own and need no superuser password.

#include <gtest/gtest.h>

#include "support/window_fixture.h"

using namespace crearbd::test;

namespace {

const std::string kDone = "Proceso realizado satisfactoriamente";

// Drops and recreates each of the three databases, so every test that calls this starts from empty
// Corsal, Exportar and Empres.
void freshDatabases() {
    for (const char* db : {"Corsal", "Exportar", "Empres"}) recreateDatabase(db);
}

// Counts pg_class rows of that name over all schemas through a superuser connection; only exactly
// one match gives true, and the table name goes straight into the query text.
bool hasTable(const std::string& db, const std::string& table) {
    auto c = connectSuperuser(db);
    return queryValue(*c, "select count(*) from pg_class where relname = '" + table + "'") == "1";
}

// Clearing the dialogs before each click makes run 2 judge only its own output, so it shows the
// upgrade can repeat on already upgraded databases.
TEST(UpgradeButtons, ModificarRunsTwiceWithAnEmptyPasswordBox) {
    CREARBD_SKIP_UNLESS_DEFAULT_PORT();
    freshDatabases();
    ServerWindow w;
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        w.dialogs.clear();
        w.click(button::kUpgradeCorsal);
        EXPECT_EQ(w.dialogs.messages(), std::vector<std::string>{kDone});
        EXPECT_TRUE(w.dialogs.errors().empty()) << w.dialogs.errors().front();
    }
    EXPECT_TRUE(hasTable("Corsal", "usuario_bitacora"));
    EXPECT_TRUE(hasTable("Empres", "tipometro"));
    // The session's own conecPos connection stays closed after the button has worked.
    EXPECT_FALSE(w.frm.session().conecPos().isOpen());
}

// Exportar is recreated and then dropped, so the chain gets through Corsal and fails at the
// Exportar login before reaching Empres.
TEST(UpgradeButtons, AMissingExportarStopsTheChainAfterCorsal) {
    CREARBD_SKIP_UNLESS_DEFAULT_PORT();
    freshDatabases();
    dropDatabase("Exportar");
    ServerWindow w;
    w.click(button::kUpgradeCorsal);
    EXPECT_TRUE(w.dialogs.messages().empty());
    ASSERT_EQ(w.dialogs.errors().size(), 1u);
    // The login to the missing database says what failed, in Spanish.
    EXPECT_NE(w.dialogs.errors()[0].find(
                  "La base de datos Exportar no existe en el servidor PostgreSQL."),
              std::string::npos)
        << w.dialogs.errors()[0];
    EXPECT_TRUE(hasTable("Corsal", "usuario_bitacora"));  // QNueva ran
    EXPECT_FALSE(hasTable("Empres", "tipometro"));        // Empres was not touched
}

// The error must carry the server's text, which names the role, and must not contain the ClaveRol
// value from the test credentials.
TEST(UpgradeButtons, AFailingScriptShowsTheServersTextButNeverTheRolePassword) {
    CREARBD_SKIP_UNLESS_DEFAULT_PORT();
    freshDatabases();
    {
        // The role "Administrador" owns a table: QNueva cannot drop it and fails whole.
        auto su = connectSuperuser("Corsal");
        // Dropping first keeps create role from failing when an earlier run left the role behind.
        su->execute("drop role if exists \"Administrador\"");
        su->execute("create role \"Administrador\"");
        su->execute("create table tomada (a int)");
        su->execute("alter table tomada owner to \"Administrador\"");
    }
    ServerWindow w;
    w.click(button::kUpgradeCorsal);
    EXPECT_TRUE(w.dialogs.messages().empty());
    ASSERT_EQ(w.dialogs.errors().size(), 1u);
    const std::string error = w.dialogs.errors()[0];
    EXPECT_NE(error.find("\"Administrador\""), std::string::npos) << error;
    EXPECT_EQ(error.find(testCredentials().require("ClaveRol")), std::string::npos) << error;
    EXPECT_FALSE(hasTable("Corsal", "usuario_bitacora"));  // nothing of QNueva took effect
    // An ASSERT that stops the test early skips this cleanup; the next run's freshDatabases and
    // drop role if exists then cover the leftovers.
    auto su = connectSuperuser("Corsal");
    su->execute("drop table tomada");
    su->execute("drop role \"Administrador\"");
}

// Only Corsal is recreated, and the upgrade button runs once so the prefoliar step has the
// upgraded tables to work on.
TEST(UpgradeButtons, AntesDePrefoliarRunsTwiceInARow) {
    CREARBD_SKIP_UNLESS_DEFAULT_PORT();
    recreateDatabase("Corsal");
    ServerWindow w;
    w.click(button::kUpgradeCorsal);
    for (int run = 1; run <= 2; ++run) {
        w.dialogs.clear();
        w.click(button::kBeforePrefoliar);
        EXPECT_EQ(w.dialogs.messages(), std::vector<std::string>{kDone});
        EXPECT_TRUE(w.dialogs.errors().empty());
    }
    EXPECT_TRUE(w.dialogs.questions().empty());  // no question before the deletions
}

TEST(UpgradeButtons, TheHiddenRutaMesFailsWhereTheColumnsExist) {
    CREARBD_SKIP_UNLESS_DEFAULT_PORT();
    recreateDatabase("Corsal");
    ServerWindow w;
    // The button is hidden, yet w.click still runs its handler.
    EXPECT_FALSE(w.get(button::kRouteMonth)->isVisible());
    w.click(button::kRouteMonth);
    EXPECT_TRUE(w.dialogs.messages().empty());
    ASSERT_EQ(w.dialogs.errors().size(), 1u);
    // On a freshly recreated Corsal the single error names contacures.
    EXPECT_NE(w.dialogs.errors()[0].find("contacures"), std::string::npos);
}

}  // namespace
