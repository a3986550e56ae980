// The data layer against the real server through psqlODBC.

#include <gtest/gtest.h>

#include "odbc/server_attributes.h"
#include "platform/db_error.h"
#include "platform/win1252.h"
#include "scripts/script_catalog.h"
#include "support/pg_test.h"

using namespace crearbd;
using test::connectSuperuser;
using test::queryValue;

namespace {

class OdbcTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        test::dropDatabase("prueba_odbc");
        auto c = connectSuperuser("postgres");
        c->execute("create database prueba_odbc encoding 'SQL_ASCII' template template0");
    }
    static void TearDownTestSuite() { test::dropDatabase("prueba_odbc"); }
    std::unique_ptr<platform::OdbcConnection> db = connectSuperuser("prueba_odbc");
};

TEST_F(OdbcTest, TextTravelsAsWindows1252Bytes) {
    EXPECT_EQ(queryValue(*db, "show client_encoding"), "SQL_ASCII");
    db->execute("create table t (v varchar(40))");
    db->execute("insert into t values ('Peña € ñandú Ω')");
    const auto r = db->query("select v, octet_length(v) from t");
    ASSERT_EQ(r.recordCount(), 1u);
    EXPECT_EQ(r.bytes(0),
              "Pe\xF1"
              "a \x80 \xF1"
              "and\xFA ?");
    EXPECT_EQ(r.text(0), "Peña € ñandú ?");
    EXPECT_EQ(r.text(1), "14");
}

TEST_F(OdbcTest, ErrorsCarrySqlStateServerTextAndStatement) {
    try {
        db->execute("select * from no_existe");
        FAIL() << "sin excepción";
    } catch (const platform::DbError& e) {
        EXPECT_EQ(e.sqlState(), "42P01");
        EXPECT_NE(e.serverText().find("\"no_existe\" does not exist"), std::string::npos)
            << e.serverText();
        EXPECT_EQ(e.statement(), "select * from no_existe");
        EXPECT_NE(std::string(e.what()).find("42P01"), std::string::npos);
    }
}

TEST_F(OdbcTest, AMultiStatementCommandIsAllOrNothing) {
    EXPECT_THROW(db->execute("create table uno (a int);\r\ncreate table dos (a int);\r\n"
                             "create table uno (a int);"),
                 platform::DbError);
    EXPECT_EQ(queryValue(*db, "select count(*) from pg_class where relname in ('uno', 'dos')"),
              "0");
}

TEST_F(OdbcTest, ATransactionRollsBackEverything) {
    db->execute("create table tx (a int)");
    db->begin();
    db->execute("insert into tx values (1)");
    db->execute("delete from tx");  // no row left to delete is not a failure
    db->execute("insert into tx values (2)");
    db->rollback();
    EXPECT_EQ(queryValue(*db, "select count(*) from tx"), "0");
    db->begin();
    db->execute("insert into tx values (3)");
    db->commit();
    EXPECT_EQ(queryValue(*db, "select sum(a) from tx"), "3");
}

TEST_F(OdbcTest, BoundParametersKeepEveryValueExactly) {
    db->execute("set DateStyle to 'MDY'");
    db->execute(
        "create table filas (i smallint, t varchar(30), d timestamp, b boolean, n numeric(12,4))");
    using V = std::optional<std::string>;
    const std::vector<std::vector<V>> rows = {
        {V("1"), V("o'k \\ \"q\" \t\r\n \xF1"), V("12/31/1899 13:45:00"), V("True"), V("-1.2345")},
        {V("2"), V(""), std::nullopt, V("False"), V("0")},
        {std::nullopt, std::nullopt, V("01/02/1850"), std::nullopt, std::nullopt},
    };
    for (const auto& r : rows) db->insertRow("filas", r);
    const auto result = db->query(
        "select i, t, to_char(d, 'YYYY-MM-DD HH24:MI:SS'), b::text, n::text from filas order by "
        "i nulls last");
    ASSERT_EQ(result.recordCount(), 3u);
    EXPECT_EQ(result.rows()[0],
              (std::vector<V>{V("1"), V("o'k \\ \"q\" \t\r\n \xF1"), V("1899-12-31 13:45:00"),
                              V("true"), V("-1.2345")}));
    EXPECT_EQ(result.rows()[1],
              (std::vector<V>{V("2"), V(""), std::nullopt, V("false"), V("0.0000")}));
    EXPECT_EQ(result.rows()[2],
              (std::vector<V>{std::nullopt, std::nullopt, V("1850-01-02 00:00:00"), std::nullopt,
                              std::nullopt}));
}

TEST_F(OdbcTest, LongValuesAreReadWhole) {
    const auto r = db->query("select repeat('abcdefghij', 5000) || 'fin'");
    EXPECT_EQ(r.bytes(0).size(), 50003u);
    EXPECT_EQ(r.bytes(0).substr(49996), "ghijfin");
}

// Hostile passwords reach the server whole, braced for a login and percent-encoded for
// the connections of the upgrade scripts.
TEST(OdbcLogin, HostilePasswordsLogIn) {
    CREARBD_SKIP_UNLESS_DEFAULT_PORT();
    const std::vector<std::string> passwords = {
        "a;b",
        "}{",
        "x}",
        "{y",
        "=x=",
        "'\"",
        "%41",
        "+plus",
        " lead",
        "trail ",
        "a b;c}d{e='f\"%g",
    };
    auto su = connectSuperuser("postgres");
    test::ensureRoleTarvo();
    // Tarvo's password goes back to the configured one however the test ends.
    {
        struct RestoreTarvo {
            platform::OdbcConnection& su;
            ~RestoreTarvo() {
                su.execute("drop role if exists prueba_clave");
                su.execute("alter role \"Tarvo\" encrypted password " +
                           scripts::quoteLiteral(test::testCredentials().require("ClaveRolMd5")));
            }
        } restore{*su};
        for (const auto& pw : passwords) {
            SCOPED_TRACE("[" + pw + "]");
            su->execute("drop role if exists prueba_clave");
            su->execute("create role prueba_clave login password " + scripts::quoteLiteral(pw));
            auto c = test::connectAs("prueba_clave", pw, "postgres");
            EXPECT_EQ(queryValue(*c, "select current_user"), "prueba_clave");
            EXPECT_THROW(test::connectAs("prueba_clave", pw + "x", "postgres"), platform::DbError);

            su->execute("alter role \"Tarvo\" password " + scripts::quoteLiteral(pw));
            platform::OdbcConnection tarvo;
            tarvo.open(odbc::upgradeAttributes(pw, "postgres"));
            EXPECT_EQ(queryValue(tarvo, "select current_user"), "Tarvo");
        }
    }
    // The configured ClaveRol itself logs in as Tarvo.
    platform::OdbcConnection tarvo;
    tarvo.open(odbc::upgradeAttributes(test::testCredentials().require("ClaveRol"), "postgres"));
    EXPECT_EQ(queryValue(tarvo, "select current_user"), "Tarvo");
}

}  // namespace
