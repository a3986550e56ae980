/*
 * Gtest checks that compare an installed PostgreSQL schema with its expected shape, and that test
 * refusals by SQLSTATE and row counts over an OdbcConnection. Table names, constraints and indexes
 * are compared as sorted lists, so their order is free, while columns keep their order.
 * InstalledDatabase recreates the database before it connects to it.
 */
#include "schema_checks.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/db_error.h"

namespace crearbd::test::schema {
namespace {

std::vector<std::string> sorted(std::vector<std::string> values) {
    std::sort(values.begin(), values.end());
    return values;
}

// One line per column, so that a difference shows as text.
std::vector<std::string> describe(const std::vector<Column>& columns) {
    std::vector<std::string> lines;
    for (const auto& column : columns) {
        // Example: a column idmes of type smallint, not null, with default 0 reads "idmes smallint
        // NOT NULL DEFAULT 0".
        lines.push_back(column.name + " " + column.type + (column.notNull ? " NOT NULL" : "") +
                        (column.defaultExpr ? " DEFAULT " + *column.defaultExpr : ""));
    }
    return lines;
}

}  // namespace

void expectTables(platform::OdbcConnection& c, const std::vector<ExpectedTable>& expected) {
    std::vector<std::string> names;
    for (const auto& table : expected) names.push_back(table.name);
    EXPECT_EQ(sorted(tablesOf(c)), sorted(names));

    for (const auto& table : expected) {
        SCOPED_TRACE("tabla " + table.name);
        // Columns are not sorted, so a column out of place fails even when every column is
        // present.
        EXPECT_EQ(describe(columnsOf(c, table.name)), describe(table.columns));
        EXPECT_EQ(sorted(constraintsOf(c, table.name)), sorted(table.constraints));
        EXPECT_EQ(sorted(indexesOf(c, table.name)), sorted(table.indexes));
        EXPECT_EQ(ownerOf(c, table.name), "Tarvo");
    }
}

void expectRefused(platform::OdbcConnection& c, const std::string& sql,
                   const std::string& sqlState) {
    try {
        c.execute(sql);
        // Reached only when execute returns; an exception other than DbError is not caught here.
        ADD_FAILURE() << "aceptada: " << sql;
    } catch (const platform::DbError& e) {
        EXPECT_EQ(e.sqlState(), sqlState) << e.what();
    }
}

long rowCount(platform::OdbcConnection& c, const std::string& table) {
    return std::stol(queryValue(c, "select count(*) from " + table).value());
}

void expectRowCounts(platform::OdbcConnection& c,
                     const std::vector<std::pair<std::string, long>>& counts) {
    for (const auto& [table, count] : counts) EXPECT_EQ(rowCount(c, table), count) << table;
}

InstalledDatabase::InstalledDatabase(const std::string& name) {
    recreateDatabase(name);
    connection_ = connectSuperuser(name);
}

}  // namespace crearbd::test::schema
