#pragma once

// Test support for the real test server that scripts/test starts (PostgreSQL 15 on
// localhost:5432, md5 authentication, a private odbc.ini with the data source
// "pg-Postgres" named by ODBCSYSINI). Every connection goes through the real psqlODBC.

#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/credentials.h"
#include "platform/odbc_connection.h"

namespace crearbd::test {

using Row = std::vector<std::optional<std::string>>;

// The superuser of the test server, which connectSuperuser logs in as, and its password
// (CREARBD_TEST_PGPASSWORD).
inline const std::string kSuperuser = "postgres";
std::string superuserPassword();

// The connections of the upgrade scripts name localhost:5432 themselves, whatever the data
// source says: tests of them are skipped on a test server that listens elsewhere.
#define CREARBD_SKIP_UNLESS_DEFAULT_PORT()                                         \
    do {                                                                           \
        if (!::crearbd::test::serverOnDefaultPort())                               \
            GTEST_SKIP() << "las conexiones de actualización usan localhost:5432"; \
    } while (0)
bool serverOnDefaultPort();

// The credentials of the test run (the file CREARBD_CREDENCIALES names; scripts/test
// writes it with hostile values: quotes, blanks, "%", ";").
const platform::Credentials& testCredentials();

// Connections through the data source "pg-Postgres", client_encoding SQL_ASCII.
std::unique_ptr<platform::OdbcConnection> connectSuperuser(const std::string& database);
std::unique_ptr<platform::OdbcConnection> connectAs(const std::string& role,
                                                    const std::string& password,
                                                    const std::string& database);

// Every row of a query, each cell as UTF-8 text or nullopt for NULL.
std::vector<Row> queryRows(platform::OdbcConnection& connection, const std::string& sql);
// The first cell of the first row (nullopt when NULL or when there is no row).
std::optional<std::string> queryValue(platform::OdbcConnection& connection, const std::string& sql);

// Reads on the server's side, through psql and never through the ODBC driver: every cell of
// `sql`'s result as the bytes the server holds (each value travels as the hex of its
// SQL_ASCII form and is decoded here), nullopt for NULL. A driver that changes a value on
// the way in and back on the way out cannot hide the change from this reader. Throws with
// psql's error and the statement when the query fails.
std::vector<Row> serverRows(const std::string& database, const std::string& sql);
// The select list item that shows `expression` to serverRows exactly.
std::string serverBytesOf(const std::string& expression);

// Creates the role "Tarvo" as the tool does, when it is missing.
void ensureRoleTarvo();
bool databaseExists(const std::string& name);
// Drops the database if present (ending other sessions on it first).
void dropDatabase(const std::string& name);
// Drops and creates `name` as the tool does (owner Tarvo, SQL_ASCII, Spanish locale),
// then runs its schema script (qCorsal for "Corsal", ...) unless installSchema is false.
void recreateDatabase(const std::string& name, bool installSchema = true);
// Runs a query component's script (credentials of the test run put in) on a connection.
void runScript(platform::OdbcConnection& connection, const std::string& component);

// Catalog readers for comparing an installed schema with its expected shape.
struct Column {
    std::string name;
    std::string type;  // format_type(), e.g. "character varying(50)", "numeric(12,2)"
    bool notNull = false;
    std::optional<std::string> defaultExpr;  // pg_get_expr() of the default
    bool operator==(const Column&) const = default;
};
std::vector<std::string> tablesOf(platform::OdbcConnection& c);  // public base tables, sorted
std::vector<std::string> viewsOf(platform::OdbcConnection& c);   // public views, sorted
std::vector<Column> columnsOf(platform::OdbcConnection& c, const std::string& table);  // in order
// "name: definition" of each constraint (pg_get_constraintdef), sorted by name.
std::vector<std::string> constraintsOf(platform::OdbcConnection& c, const std::string& table);
// pg_get_indexdef of each index of the table (those of constraints included), sorted.
std::vector<std::string> indexesOf(platform::OdbcConnection& c, const std::string& table);
std::string ownerOf(platform::OdbcConnection& c, const std::string& relation);
std::string databaseOwner(platform::OdbcConnection& c, const std::string& database);

// For gtest messages: the column as one line.
std::ostream& operator<<(std::ostream& os, const Column& column);

}  // namespace crearbd::test
