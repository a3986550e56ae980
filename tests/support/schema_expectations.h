#pragma once

// Expectations on the schema that a script leaves in a database: the expected shape of a
// table written as data, its comparison with the server's catalog (each difference named
// on a line of its own), refusals by SQLSTATE, and row counts.

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/odbc_connection.h"
#include "support/pg_test.h"

namespace crearbd::test {

// An expected column, NOT NULL or nullable, with its default expression as the server reads
// it back (pg_get_expr), if it has one.
Column required(const std::string& name, const std::string& type,
                std::optional<std::string> defaultExpr = std::nullopt);
Column nullable(const std::string& name, const std::string& type,
                std::optional<std::string> defaultExpr = std::nullopt);

// The lists of columns one after another, in order.
std::vector<Column> concatenated(std::initializer_list<std::vector<Column>> parts);

// A table as a script must leave it: its columns in order, its constraints as
// "name: definition" and its indexes as CREATE INDEX statements, both spelt as the catalog
// spells them (constraintsOf, indexesOf) and in any order, those of its keys included.
struct TableShape {
    std::string name;
    std::vector<Column> columns;
    std::vector<std::string> constraints = {};
    std::vector<std::string> indexes = {};
    std::string owner = "Tarvo";
};

// Keys and indexes listed apart from their tables.
struct PrimaryKey {
    std::string table;
    std::string name;
    std::vector<std::string> columns;
};

// Referential actions as SQL spells them ("CASCADE", "RESTRICT"); "" is NO ACTION, which
// the catalog leaves out.
struct ForeignKey {
    std::string table;
    std::string name;
    std::vector<std::string> columns;
    std::string references;
    std::vector<std::string> referencedColumns;
    std::string onUpdate;
    std::string onDelete;
};

struct Index {
    std::string name;
    std::string table;
    bool unique = false;
    std::vector<std::string> columns;
    std::string method = "btree";
};

// The tables with every key and index added to the table that it names: a primary key as
// its constraint and its unique index, a foreign key as its constraint.
std::vector<TableShape> withKeys(std::vector<TableShape> tables,
                                 const std::vector<PrimaryKey>& primaryKeys,
                                 const std::vector<ForeignKey>& foreignKeys,
                                 const std::vector<Index>& indexes = {});

// Whether the connected database holds exactly these tables, each with its owner,
// columns, constraints and indexes. A failure lists every difference, one a line:
// a missing or unexpected table, column, constraint or index, a column or constraint
// whose definition differs (both definitions shown), columns out of order, an owner.
::testing::AssertionResult sameTables(platform::OdbcConnection& c,
                                      const std::vector<TableShape>& expected);
// The same for one table, whatever other tables there are.
::testing::AssertionResult sameTable(platform::OdbcConnection& c, const TableShape& expected);

// The comparisons that sameTable makes, for catalog readings checked on their own.
::testing::AssertionResult sameColumns(const std::vector<Column>& installed,
                                       const std::vector<Column>& expected);
::testing::AssertionResult sameConstraints(const std::vector<std::string>& installed,
                                           const std::vector<std::string>& expected);
::testing::AssertionResult sameIndexes(const std::vector<std::string>& installed,
                                       const std::vector<std::string>& expected);

// What the connected database holds beyond tables, views and indexes ("sequence x",
// "function f", "trigger t on x") and the relations with granted privileges, a line each:
// empty for a schema made of tables, views, keys and indexes alone.
std::vector<std::string> otherObjects(platform::OdbcConnection& c);

// Whether the connected database `database` belongs to Tarvo and holds these tables and
// views (by name, in any order) and nothing beyond them, their keys and their indexes
// (otherObjects). A failure names every difference, one a line.
::testing::AssertionResult holdsOnly(platform::OdbcConnection& c, const std::string& database,
                                     const std::vector<std::string>& tables,
                                     const std::vector<std::string>& views);
// holdsOnly, with every table compared whole (sameTables).
::testing::AssertionResult installedExactly(platform::OdbcConnection& c,
                                            const std::string& database,
                                            const std::vector<TableShape>& tables,
                                            const std::vector<std::string>& views = {});

// Success when the statement fails with `sqlState` and, when `named` is given, with a
// server text that names it in double quotes (a constraint, a table, a column), so that a
// refusal for some other reason does not pass.
::testing::AssertionResult refused(platform::OdbcConnection& c, const std::string& sql,
                                   const std::string& sqlState, const std::string& named = {});
// The same for anything that reaches the server, such as running a script.
::testing::AssertionResult refused(const std::function<void()>& action, const std::string& sqlState,
                                   const std::string& named = {});

// The number of rows of a table, or of "table where ...".
long rowCount(platform::OdbcConnection& c, const std::string& from);
// Whether each table (or "table where ...") holds its number of rows; a failure names
// every one that does not.
::testing::AssertionResult rowCountsAre(platform::OdbcConnection& c,
                                        const std::vector<std::pair<std::string, long>>& counts);

// Empties every table of the connected database.
void emptyAllTables(platform::OdbcConnection& c);

// The texts with `separator` between them.
std::string joined(const std::vector<std::string>& parts, const std::string& separator = ", ");

// A database installed afresh by its schema script, with a superuser connection to it.
class InstalledDatabase {
  public:
    explicit InstalledDatabase(const std::string& name);
    platform::OdbcConnection& connection() { return *connection_; }

  private:
    std::unique_ptr<platform::OdbcConnection> connection_;
};

// A fixture whose suite shares the database named `Database` (a constexpr character array),
// installed afresh once for the suite, and one superuser connection to it.
template <const char* Database>
class InstalledSuite : public ::testing::Test {
  public:
    static void SetUpTestSuite() { database_ = std::make_unique<InstalledDatabase>(Database); }
    static void TearDownTestSuite() { database_.reset(); }
    static platform::OdbcConnection& db() { return database_->connection(); }

  private:
    static inline std::unique_ptr<InstalledDatabase> database_;
};

}  // namespace crearbd::test
