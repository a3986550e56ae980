#pragma once

// Checks shared by the company and group schema tests: an installed table compared with
// its expected shape, refusals by SQLSTATE, and row counts.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "pg_test.h"
#include "platform/odbc_connection.h"

namespace crearbd::test::schema {

// A table as the schema script must leave it: its columns in order, the definitions of its
// constraints ("name: pg_get_constraintdef") and of its indexes (pg_get_indexdef).
struct ExpectedTable {
    std::string name;
    std::vector<Column> columns;
    std::vector<std::string> constraints;
    std::vector<std::string> indexes;
};

// Compares every table of the connected database with `expected` (gtest expectations):
// the set of tables, and for each its columns, constraints, indexes and owner "Tarvo".
void expectTables(platform::OdbcConnection& c, const std::vector<ExpectedTable>& expected);

// Runs the statement in autocommit mode and expects the server to refuse it with
// `sqlState` (23503 foreign key, 23505 unique, 23502 not null).
void expectRefused(platform::OdbcConnection& c, const std::string& sql,
                   const std::string& sqlState);

long rowCount(platform::OdbcConnection& c, const std::string& table);

// Expects each table to hold the given number of rows.
void expectRowCounts(platform::OdbcConnection& c,
                     const std::vector<std::pair<std::string, long>>& counts);

// A database installed afresh by its schema script for every test, with a superuser
// connection to it.
class InstalledDatabase {
  public:
    explicit InstalledDatabase(const std::string& name);
    platform::OdbcConnection& connection() { return *connection_; }

  private:
    std::unique_ptr<platform::OdbcConnection> connection_;
};

}  // namespace crearbd::test::schema
