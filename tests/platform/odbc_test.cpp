// The data layer against the real server through psqlODBC.

#include <gtest/gtest.h>

#include "odbc/connection_failure.h"
#include "odbc/server_attributes.h"
#include "odbc/superuser_session.h"
#include "platform/db_error.h"
#include "platform/sql_text.h"
#include "platform/transaction.h"
#include "platform/win1252.h"
#include "support/pg_test.h"
#include "support/scripted_dialogs.h"

using namespace crearbd;
using test::connectSuperuser;
using test::queryValue;

namespace {

// Tables created in one test stay in the database for the rest of the suite, which is why each
// test uses a table name of its own.
class OdbcTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // Any database left with this name is dropped first, because create database fails when
        // one already exists.
        test::dropDatabase("prueba_odbc");
        auto c = connectSuperuser("postgres");
        // PostgreSQL accepts an encoding different from the default template's only when copying
        // template0. With SQL_ASCII, the server stores client bytes without converting them.
        c->execute("create database prueba_odbc encoding 'SQL_ASCII' template template0");
    }
    static void TearDownTestSuite() { test::dropDatabase("prueba_odbc"); }
    // The member initializer gives each test a new superuser connection to the shared database.
    std::unique_ptr<platform::OdbcConnection> db = connectSuperuser("prueba_odbc");
};

TEST_F(OdbcTest, TextTravelsAsWindows1252Bytes) {
    EXPECT_EQ(queryValue(*db, "show client_encoding"), "SQL_ASCII");
    db->execute("create table t (v varchar(40))");
    // On the way in the text becomes Windows-1252: ñ is 0xF1, € is 0x80 and ú is 0xFA. Ω is not in
    // the code page and becomes '?'. Each of the 14 characters is one byte, so octet_length is 14.
    db->execute("insert into t values ('Peña € ñandú Ω')");
    const auto r = db->query("select v, octet_length(v) from t");
    ASSERT_EQ(r.recordCount(), 1u);
    EXPECT_EQ(r.rows()[0][0],
              "Pe\xF1"
              "a \x80 \xF1"
              "and\xFA ?");
    // toUtf8 maps the bytes back (0x80 to €, 0xF1 to ñ), and the '?' stays as it is.
    EXPECT_EQ(platform::win1252::toUtf8(*r.rows()[0][0]), "Peña € ñandú ?");
    EXPECT_EQ(r.rows()[0][1], "14");
}

TEST_F(OdbcTest, ErrorsCarrySqlStateServerTextAndStatement) {
    try {
        db->execute("select * from no_existe");
        FAIL() << "sin excepción";
    } catch (const platform::DbError& e) {
        // 42P01 is the SQLSTATE for an undefined table.
        EXPECT_EQ(e.sqlState(), "42P01");
        EXPECT_NE(e.serverText().find("\"no_existe\" does not exist"), std::string::npos)
            << e.serverText();
        EXPECT_EQ(e.statement(), "select * from no_existe");
        EXPECT_NE(std::string(e.what()).find("42P01"), std::string::npos);
    }
}

// A plan's name means the table the schema scripts created unquoted; a hostile name stays
// one name and reaches no other table.
TEST_F(OdbcTest, QuotedNamesMeanTheTablesTheScriptsCreated) {
    using V = std::optional<std::string>;
    // The name holds a double quote and a statement terminator. quoteIdent must double the quote
    // so that the whole string stays a single identifier.
    const std::string hostile = "x\"; drop table metro_consumo; --";
    // Unquoted, the server folds this name to metro_consumo. Inserting through "Metro_Consumo"
    // must reach the same folded table.
    db->execute("CREATE TABLE Metro_Consumo (a int)");
    db->execute("create table " + platform::quoteIdent(hostile) + " (a int)");
    EXPECT_EQ(platform::PreparedInsert(*db, "Metro_Consumo", 1).execute({V("7")}), 1);
    EXPECT_EQ(platform::PreparedInsert(*db, hostile, 1).execute({V("8")}), 1);
    // Read back through psql.
    const auto read = [](const std::string& expression, const std::string& table) {
        // serverRows reads through psql, not the driver, so the check does not depend on the data
        // layer.
        return test::serverRows("prueba_odbc",
                                "select " + test::serverBytesOf(expression) + " from " + table);
    };
    EXPECT_EQ(read("a", "metro_consumo"), (std::vector<test::Row>{{V("7")}}));
    EXPECT_EQ(read("a", platform::quoteIdent(hostile)), (std::vector<test::Row>{{V("8")}}));

    // The hostile name is already lowercase, so its folded form names the hostile table.
    // metro_consumo keeps its one row.
    db->execute("delete from " + platform::quoteFoldedIdent(hostile));
    EXPECT_EQ(read("count(*)", "metro_consumo"), (std::vector<test::Row>{{V("1")}}));
    // Folding Metro_Consumo gives metro_consumo, which empties the real table: the count goes from
    // 1 to 0.
    db->execute("delete from " + platform::quoteFoldedIdent("Metro_Consumo"));
    EXPECT_EQ(read("count(*)", "metro_consumo"), (std::vector<test::Row>{{V("0")}}));
}

// The third statement repeats create table uno and fails. A count of 0 for both tables shows that
// the first two statements were undone with it.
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
    // The rollback discards both inserted rows, 1 and 2, so the count is 0. The commit that
    // follows keeps only 3.
    db->rollback();
    EXPECT_EQ(queryValue(*db, "select count(*) from tx"), "0");
    db->begin();
    db->execute("insert into tx values (3)");
    db->commit();
    EXPECT_EQ(queryValue(*db, "select sum(a) from tx"), "3");
}

// The guard rolls back whatever was not committed, also when a failure leaves its scope,
// and puts the connection back in autocommit mode either way.
TEST_F(OdbcTest, ATransactionGuardRollsBackUnlessCommitted) {
    db->execute("create table guarda (a int)");
    {
        // The guard goes out of scope without commit, so row 1 is rolled back.
        platform::Transaction transaction(*db);
        db->execute("insert into guarda values (1)");
    }
    try {
        platform::Transaction transaction(*db);
        db->execute("insert into guarda values (2)");
        // Inserting 'x' into an int column throws. The exception unwinds the guard before commit,
        // which also rolls back row 2.
        db->execute("insert into guarda values ('x')");
        transaction.commit();
    } catch (const platform::DbError&) {
    }
    EXPECT_EQ(queryValue(*db, "select count(*) from guarda"), "0");
    {
        platform::Transaction transaction(*db);
        db->execute("insert into guarda values (3)");
        transaction.commit();
    }
    EXPECT_FALSE(db->inTransaction());
    // Row 4 is inserted with no transaction open. Reconnecting at the end shows it persisted
    // without any explicit commit.
    db->execute("insert into guarda values (4)");  // autocommit again: stays after close
    db->close();
    db = connectSuperuser("prueba_odbc");
    EXPECT_EQ(queryValue(*db, "select string_agg(a::text, ',' order by a) from guarda"), "3,4");
}

// Read back on the server's side (psql), so that a change the driver makes on the way in
// and undoes on the way out would show.
TEST_F(OdbcTest, BoundParametersReachTheServerExactly) {
    // MDY makes "12/31/1899" parse as month/day/year. to_char on the way back keeps the check
    // independent of the output style.
    db->execute("set DateStyle to 'MDY'");
    db->execute("create table filas (i smallint, t text, d timestamp, b boolean, n numeric(12,4))");
    using V = std::optional<std::string>;
    // The value holds a single quote, a backslash, double quotes, a tab, lone CR and LF, CRLF, and
    // bytes 0xF1 and 0x80. Any byte that is converted or escaped on the way would show.
    const std::string hostile = "o'k \\ \"q\" \t\r\n \xF1 a\rb\nc\r\n\r\n\x80 ";
    // The rows cover a null in every column, an empty string next to a null, and a 70000-byte
    // text. Values go as text and the server parses them into each column type.
    const std::vector<std::vector<V>> rows = {
        {V("1"), V(hostile), V("12/31/1899 13:45:00"), V("True"), V("-1.2345")},
        {V("2"), V(""), std::nullopt, V("False"), V("0")},
        {std::nullopt, std::nullopt, V("01/02/1850"), std::nullopt, std::nullopt},
        {V("4"), V(std::string(70000, 'x') + "\r\nfin"), std::nullopt, std::nullopt, std::nullopt},
    };
    platform::PreparedInsert insert(*db, "filas", 5);
    for (const auto& r : rows) EXPECT_EQ(insert.execute(r), 1);
    // A row with one value for five columns must throw instead of being padded.
    EXPECT_THROW(insert.execute({V("5")}), platform::DbError);

    // nulls last puts the row whose i is null at the end, so i=4 is result[2] and the all-null row
    // is result[3].
    const auto result = test::serverRows(
        "prueba_odbc", "select " + test::serverBytesOf("i") + ", " + test::serverBytesOf("t") +
                           ", " + test::serverBytesOf("to_char(d, 'YYYY-MM-DD HH24:MI:SS')") +
                           ", " + test::serverBytesOf("b") + ", " + test::serverBytesOf("n") +
                           " from filas order by i nulls last");
    ASSERT_EQ(result.size(), 4u);
    EXPECT_EQ(result[0], (std::vector<V>{V("1"), V(hostile), V("1899-12-31 13:45:00"), V("true"),
                                         V("-1.2345")}));
    // numeric(12,4) prints 0 as 0.0000, and boolean prints as true/false.
    EXPECT_EQ(result[1], (std::vector<V>{V("2"), V(""), std::nullopt, V("false"), V("0.0000")}));
    EXPECT_EQ(result[2],
              (std::vector<V>{V("4"), rows[3][1], std::nullopt, std::nullopt, std::nullopt}));
    EXPECT_EQ(result[3], (std::vector<V>{std::nullopt, std::nullopt, V("1850-01-02 00:00:00"),
                                         std::nullopt, std::nullopt}));
    // The driver reads them back unchanged too.
    EXPECT_EQ(db->query("select t from filas where i = 1").rows().at(0).at(0), V(hostile));
}

// The upgrade connections keep the data source's LFConversion=1: they send script text
// and bind nothing. The conversion touches bound values and results, not the statement.
TEST_F(OdbcTest, TheDataSourcesLineBreakConversionLeavesStatementTextAlone) {
    db->execute("create table saltos (t text)");
    // This second connection goes through the pg-Postgres data source, so the data source's
    // line-break conversion applies to it.
    platform::ConnectionAttributes a;
    a.add("DSN", "pg-Postgres")
        .add("DATABASE", "prueba_odbc")
        .add("UID", test::kSuperuser)
        .add("PWD", test::superuserPassword())
        .add("ConnSettings", odbc::kEncodingSettings);
    platform::OdbcConnection converting;
    converting.open(a);
    // Two statements separated by CRLF. The literal keeps CRLF, CR and LF, and ordering by t puts
    // that row before 'e'.
    converting.execute(
        "insert into saltos values ('a\r\nb\rc\nd');\r\ninsert into saltos values ('e')");
    const auto rows = test::serverRows(
        "prueba_odbc", "select " + test::serverBytesOf("t") + " from saltos order by t");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0], "a\r\nb\rc\nd");
}

TEST_F(OdbcTest, CountedStatementsReportTheRowsTheServerTook) {
    db->execute("create table contadas (a int)");
    // executeCountedBytes returns the affected row count: generate_series inserts 7 rows, and a >
    // 5 then deletes 6 and 7, which is 2.
    EXPECT_EQ(db->executeCountedBytes("insert into contadas select generate_series(1, 7)"), 7);
    EXPECT_EQ(db->executeCountedBytes("delete from contadas where a > 5"), 2);
}

TEST_F(OdbcTest, LongValuesAreReadWhole) {
    // 5000 copies of ten characters plus 'fin' is 50003 bytes. From offset 49996 the last chunk
    // reads "ghij", followed by "fin".
    const auto r = db->query("select repeat('abcdefghij', 5000) || 'fin'");
    const std::string& value = r.rows().at(0).at(0).value();
    EXPECT_EQ(value.size(), 50003u);
    EXPECT_EQ(value.substr(49996), "ghijfin");
}

// Hostile passwords reach the server whole, braced for a login and percent-encoded for
// the connections of the upgrade scripts.
TEST(OdbcLogin, HostilePasswordsLogIn) {
    CREARBD_SKIP_UNLESS_DEFAULT_PORT();
    // Each password holds characters that carry meaning in a connection string or in
    // percent-encoding: ; { } = quotes % + and leading or trailing spaces.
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
        // The destructor runs however the loop ends, including an ASSERT return or an exception.
        // It is declared after su, so it is destroyed while that connection is still open.
        struct RestoreTarvo {
            platform::OdbcConnection& su;
            ~RestoreTarvo() {
                su.execute("drop role if exists prueba_clave");
                su.execute("alter role \"Tarvo\" encrypted password " +
                           platform::quoteLiteral(test::testCredentials().require("ClaveRolMd5")));
            }
        } restore{*su};
        for (const auto& pw : passwords) {
            SCOPED_TRACE("[" + pw + "]");
            // Dropping first keeps create role from failing on the role left by the previous
            // password.
            su->execute("drop role if exists prueba_clave");
            su->execute("create role prueba_clave login password " + platform::quoteLiteral(pw));
            auto c = test::connectAs("prueba_clave", pw, "postgres");
            EXPECT_EQ(queryValue(*c, "select current_user"), "prueba_clave");
            // Adding one character must make the login fail.
            EXPECT_THROW(test::connectAs("prueba_clave", pw + "x", "postgres"), platform::DbError);

            // Setting the role to the same password also tests the percent-encoded attributes of
            // the upgrade connections.
            su->execute("alter role \"Tarvo\" password " + platform::quoteLiteral(pw));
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

// A failed login says what failed: each case is a real login the server (or its absence)
// turns down, and the text the user sees names the cause.
TEST(OdbcLogin, AFailedLoginSaysWhatFailed) {
    auto su = connectSuperuser("postgres");
    su->execute("drop role if exists prueba_sin_entrada");
    su->execute("create role prueba_sin_entrada nologin password 'visible'");
    struct DropRole {
        platform::OdbcConnection& su;
        ~DropRole() { su.execute("drop role if exists prueba_sin_entrada"); }
    } drop{*su};

    const std::string password = test::superuserPassword();
    // The attributes are taken by value, so the Port is added to a copy and the case's own
    // attributes are not changed.
    auto withPort = [](platform::ConnectionAttributes a) { return a.add("Port", "1"); };
    const struct {
        const char* name;
        platform::ConnectionAttributes attributes;
        odbc::ConnectionFailure failure;
        std::string text;
    } cases[] = {
        {"clave incorrecta", odbc::loginAttributes("postgres", password + "x", "postgres"),
         odbc::ConnectionFailure::kWrongPassword, "La clave del usuario postgres es incorrecta."},
        {"servidor que no responde",
         withPort(odbc::loginAttributes("postgres", password, "postgres")),
         odbc::ConnectionFailure::kNoServer, "No se pudo conectar con el servidor PostgreSQL"},
        {"base de datos que no existe", odbc::loginAttributes("postgres", password, "no_existe"),
         odbc::ConnectionFailure::kMissingDatabase,
         "La base de datos no_existe no existe en el servidor PostgreSQL."},
        {"rol sin entrada", odbc::loginAttributes("prueba_sin_entrada", "visible", "postgres"),
         odbc::ConnectionFailure::kLoginRefused,
         "El servidor PostgreSQL no admite la entrada del usuario prueba_sin_entrada"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::OdbcConnection connection;
        try {
            // The role and database passed in are chosen by case name, so the message can name the
            // right ones.
            odbc::openExplaining(
                connection, c.attributes,
                c.name == std::string("rol sin entrada") ? "prueba_sin_entrada" : "postgres",
                c.name == std::string("base de datos que no existe") ? "no_existe" : "postgres");
            ADD_FAILURE() << "sin error";
        } catch (const platform::DbError& e) {
            EXPECT_NE(std::string(e.what()).find(c.text), std::string::npos) << e.what();
            // The superuser password must never appear in the text the user sees.
            EXPECT_EQ(std::string(e.what()).find(password), std::string::npos);
            platform::OdbcConnection again;
            try {
                // The same attributes opened without explanation must give an error that classify
                // maps to the case's expected failure.
                again.open(c.attributes);
            } catch (const platform::DbError& raw) {
                EXPECT_EQ(odbc::classify(raw), c.failure) << raw.what();
            }
        }
    }

    // The superuser session keeps its own words for a wrong password and names the database
    // that is missing.
    test::ScriptedDialogs dialogs;
    // The lambda captures typed by reference, so changing typed later changes what the session's
    // next login uses.
    std::string typed = password + "x";
    int failures = 0;
    odbc::SuperuserSession session(
        dialogs, [&] { return typed; }, [&] { ++failures; });
    // A wrong password fails, adds the first message and counts one failure.
    EXPECT_FALSE(session.conectarPos("postgres"));
    typed = password;
    // The right password with a database that does not exist adds the second message and the
    // second failure. The last call succeeds and adds nothing.
    EXPECT_FALSE(session.conectarPos("no_existe"));
    EXPECT_TRUE(session.conectarPos("postgres"));
    EXPECT_EQ(dialogs.messages(),
              (std::vector<std::string>{
                  "La clave del usuario postgres es incorrecta. Vuelva a escribir la misma.",
                  "La base de datos no_existe no existe en el servidor PostgreSQL."}));
    EXPECT_EQ(failures, 2);
}

}  // namespace
