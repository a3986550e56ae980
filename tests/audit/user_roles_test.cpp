// Application users and their server roles: inserting a user into usuario creates a login
// role of exactly that name with the role password, deleting it drops the role, and the
// failures of either undo the change and its log rows.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "audit_support.h"
#include "platform/connection_attributes.h"
#include "platform/db_error.h"
#include "platform/sql_text.h"
#include "scripts/script_catalog.h"
#include "support/test_files.h"

namespace crearbd::test {
namespace {

const std::vector<std::string> kRoles{
    "Lector Uno", "ana",   "ANA",      "Ana \"B\" x",   "Borrable",   "bea",
    "BEA",        "Carla", "Carla2",   "Dora",          "Huerfano",   "Elena",
    "Fabio",      "Gil",   "Temporal", "aud_sin_super", "aud_lector", "Duplicado"};

std::string claveRol() { return testCredentials().require(platform::Credentials::kClaveRol); }

std::string insertUser(const std::string& name) {
    return "insert into usuario (usuario, clave, idtipo, fechacambio) values (" +
           platform::quoteLiteral(name) + ", 'c', '1', current_date)";
}

std::string deleteUser(const std::string& name) {
    return "delete from usuario where usuario = " + platform::quoteLiteral(name);
}

LogRow userRow(const std::string& accion, const std::string& text) {
    return tarvoRow(accion, "usuario", std::nullopt, text);
}

class UserRolesTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dropRoles(kRoles);
        installUpgradedCorsal();
    }
    static void TearDownTestSuite() { dropRoles(kRoles); }

    void SetUp() override { conn_ = connectTarvo(); }

    std::unique_ptr<platform::OdbcConnection> conn_;
};

TEST_F(UserRolesTest, InsertingUsersCreatesLoginRolesOfExactlyTheirNames) {
    auto& c = *conn_;
    const std::vector<std::string> names{"Lector Uno", "ana", "ANA", "Ana \"B\" x"};
    const long start = lastLogId(c);
    for (const auto& name : names) c.execute(insertUser(name));

    std::vector<LogRow> expected;
    for (const auto& name : names) expected.push_back(userRow("INSERTAR", "usuario= " + name));
    EXPECT_EQ(logRowsAfter(c, start), expected);
    EXPECT_EQ(rowCount(c, "bitacora"), 0);

    for (const auto& name : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(
            rowCount(c, "pg_roles where rolname = " + platform::quoteLiteral(name) +
                            " and rolcanlogin and rolsuper and rolinherit and rolcreatedb"
                            " and rolcreaterole and rolreplication and rolvaliduntil is null"),
            1);
        // Every role logs in with the one role password.
        auto own = connectAs(name, claveRol(), "Corsal");
        EXPECT_EQ(queryValue(*own, "select current_user"), name);
    }
    EXPECT_EQ(rowCount(c, "pg_roles where lower(rolname) = 'ana'"), 2);

    // A change made under a user's own role is logged under the user's name.
    auto lector = connectAs("Lector Uno", claveRol(), "Corsal");
    const long before = lastLogId(c);
    lector->execute("insert into ruta (idruta) values (7)");
    ASSERT_EQ(logRowsAfter(c, before).size(), 1u);
    EXPECT_EQ(logRowsAfter(c, before)[0].usuario, "Lector Uno");
}

TEST_F(UserRolesTest, DeletingAUserDropsItsRoleAndNoOther) {
    auto& c = *conn_;
    for (const char* name : {"Borrable", "bea", "BEA"}) c.execute(insertUser(name));
    const long start = lastLogId(c);
    c.execute(deleteUser("Borrable"));
    c.execute(deleteUser("bea"));

    EXPECT_EQ(logRowsAfter(c, start), (std::vector<LogRow>{userRow("ELIMINAR", "usuario= Borrable"),
                                                           userRow("ELIMINAR", "usuario= bea")}));
    EXPECT_FALSE(roleExists(c, "Borrable"));
    EXPECT_FALSE(roleExists(c, "bea"));
    EXPECT_TRUE(roleExists(c, "BEA"));
}

TEST_F(UserRolesTest, UpdatingAUserLogsAPasswordChangeAndLeavesTheRoleAlone) {
    auto& c = *conn_;
    c.execute(insertUser("Carla"));
    const long start = lastLogId(c);
    c.execute("update usuario set clave = 'nueva' where usuario = 'Carla'");
    c.execute("update usuario set usuario = 'Carla2' where usuario = 'Carla'");

    EXPECT_EQ(logRowsAfter(c, start),
              (std::vector<LogRow>{userRow("MODIFICAR", "usuario= Carla: Cambio de contraseña"),
                                   userRow("MODIFICAR", "usuario= Carla: Cambio de contraseña")}));
    EXPECT_TRUE(roleExists(c, "Carla"));
    EXPECT_FALSE(roleExists(c, "Carla2"));

    // The renamed user has no role of its name, so it cannot be deleted.
    const long renamed = lastLogId(c);
    EXPECT_TRUE(refused(c, deleteUser("Carla2"), "42704"));
    EXPECT_EQ(rowCount(c, "usuario where usuario = 'Carla2'"), 1);
    EXPECT_EQ(lastLogId(c), renamed);
}

TEST_F(UserRolesTest, FailuresUndoTheChangeTheRoleAndTheLogRows) {
    auto& c = *conn_;
    auto superuser = connectSuperuser("Corsal");
    for (const char* name : {"Dora", "Huerfano", "Elena", "Fabio"}) c.execute(insertUser(name));
    const long start = lastLogId(c);

    // The user and its role exist: the role fails first.
    EXPECT_TRUE(refused(c, insertUser("Dora"), "42710"));

    // The row exists without a role: the role is made, the key refuses the row, and the
    // role goes with the failed insert. Deleting such a user fails on the missing role.
    superuser->execute("drop role \"Huerfano\"");
    EXPECT_TRUE(refused(c, insertUser("Huerfano"), "23505"));
    EXPECT_FALSE(roleExists(c, "Huerfano"));
    EXPECT_TRUE(refused(c, deleteUser("Huerfano"), "42704"));
    EXPECT_EQ(rowCount(c, "usuario where usuario = 'Huerfano'"), 1);

    // A user cannot delete itself: its role is the one the connection runs under.
    {
        auto elena = connectAs("Elena", claveRol(), "Corsal");
        EXPECT_TRUE(refused(*elena, deleteUser("Elena"), "55006"));
    }
    EXPECT_TRUE(roleExists(c, "Elena"));

    // A role that owns objects cannot be dropped.
    superuser->execute("create table aud_de_fabio (x integer)");
    superuser->execute("alter table aud_de_fabio owner to \"Fabio\"");
    EXPECT_TRUE(refused(c, deleteUser("Fabio"), "2BP01"));
    EXPECT_TRUE(roleExists(c, "Fabio"));
    superuser->execute("drop table aud_de_fabio");

    // A role that may not make superusers can neither add nor remove users.
    superuser->execute("create role aud_sin_super login createrole password " +
                       platform::quoteLiteral(claveRol()));
    superuser->execute(
        "grant select, insert, update, delete on usuario, bitacora, usuario_bitacora to "
        "aud_sin_super");
    superuser->execute("grant usage on sequence " +
                       *queryValue(*superuser, "select pg_get_serial_sequence('bitacora', 'id')") +
                       " to aud_sin_super");
    {
        auto plain = connectAs("aud_sin_super", claveRol(), "Corsal");
        EXPECT_TRUE(refused(*plain, insertUser("Gil"), "42501"));
        EXPECT_TRUE(refused(*plain, deleteUser("Dora"), "42501"));
    }
    EXPECT_FALSE(roleExists(c, "Gil"));
    EXPECT_TRUE(roleExists(c, "Dora"));
    EXPECT_EQ(rowCount(c, "usuario where usuario in ('Gil', 'Elena', 'Fabio', 'Dora')"), 3);

    EXPECT_EQ(lastLogId(c), start);
    EXPECT_EQ(rowCount(c, "bitacora"), 0);
}

TEST_F(UserRolesTest, ARolledBackInsertLeavesNoRoleAndNoLogRow) {
    auto& c = *conn_;
    const long start = lastLogId(c);
    c.begin();
    c.execute(insertUser("Temporal"));
    EXPECT_TRUE(roleExists(c, "Temporal"));
    c.rollback();
    EXPECT_FALSE(roleExists(c, "Temporal"));
    EXPECT_EQ(lastLogId(c), start);
    EXPECT_EQ(rowCount(c, "usuario where usuario = 'Temporal'"), 0);
}

// The role password cannot be read back: the function that makes the roles, which every
// role that may connect can read in pg_proc, holds a SCRAM-SHA-256 verifier of it and not
// the password in any form, and so does "Administrador" in pg_authid; a failing CREATE ROLE
// shows neither its statement nor the verifier, to the client or in the server log.
TEST_F(UserRolesTest, NoRoleCanReadTheRolePasswordFromTheCatalogOrAnError) {
    auto superuser = connectSuperuser("Corsal");
    // An upgrade run again replaces a function text that held the password.
    superuser->execute(
        "create or replace function bit_user_ins() returns trigger language "
        "plpgsql as $f$ begin perform " +
        platform::quoteLiteral(claveRol()) + "; return new; end $f$");
    runUpgrade();
    superuser->execute("create role aud_lector login password 'lector'");
    auto lector = connectAs("aud_lector", "lector", "Corsal");
    const std::string source = queryValue(*lector,
                                          "select string_agg(prosrc, ' ') from pg_proc where "
                                          "proname like 'bit\\_user\\_%'")
                                   .value_or("");
    ASSERT_NE(source.find("CREATE ROLE %I"), std::string::npos) << source;
    EXPECT_NE(source.find("'SCRAM-SHA-256$4096:"), std::string::npos) << source;
    const std::string password = claveRol();
    for (const std::string& form :
         {password, platform::quoteLiteral(password),
          platform::ConnectionAttributes::percentEncoded(password),
          testCredentials().require(platform::Credentials::kClaveRolMd5)}) {
        EXPECT_EQ(source.find(form), std::string::npos) << "[" << form << "]";
    }
    const auto administrador =
        serverRows("Corsal", "select " + serverBytesOf("rolpassword") +
                                 " from pg_authid where rolname = 'Administrador'");
    ASSERT_EQ(administrador.size(), 1u);
    EXPECT_EQ(administrador[0][0].value_or("").rfind("SCRAM-SHA-256$4096:", 0), 0u);
    auto admin = connectAs("Administrador", password, "Corsal");
    EXPECT_EQ(queryValue(*admin, "select current_user"), "Administrador");

    auto& c = *conn_;
    c.execute(insertUser("Duplicado"));
    const char* logPath = std::getenv("CREARBD_TEST_SERVER_LOG");
    ASSERT_TRUE(logPath);
    const std::size_t logStart = readFile(logPath).size();
    try {
        c.execute(insertUser("Duplicado"));
        ADD_FAILURE() << "sin error";
    } catch (const platform::DbError& e) {
        EXPECT_EQ(e.sqlState(), "42710");
        EXPECT_NE(e.serverText().find("already exists"), std::string::npos) << e.what();
        for (const char* hidden : {"SCRAM-SHA-256", "CREATE ROLE"}) {
            EXPECT_EQ(e.serverText().find(hidden), std::string::npos) << e.what();
        }
    }
    const std::string logged = readFile(logPath).substr(logStart);
    EXPECT_NE(logged.find("already exists"), std::string::npos) << logged;
    for (const char* hidden : {"SCRAM-SHA-256", "CREATE ROLE"}) {
        EXPECT_EQ(logged.find(hidden), std::string::npos) << logged;
    }
}

}  // namespace
}  // namespace crearbd::test
