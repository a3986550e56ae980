/*
 * Builds the expected catalog contents from a SchemaShape and compares them with what the
 * connected database reports, using gtest expectations so that every mismatch is reported and the
 * check goes on. Columns, constraints and indexes are each turned into one line of text, worded as
 * the server's own definition functions word them, so a difference shows up as readable text.
 * Constraints, indexes and table names are sorted before comparing, so their order does not
 * matter; column order must match. The installed side is read through tablesOf, columnsOf and the
 * other catalog readers.
 */
#include "schema_shape.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <optional>

#include "platform/db_error.h"
#include "support/pg_test.h"

namespace crearbd::test {
namespace {

// Separates the names with ", " and adds no separator before the first one; an empty vector gives
// "".
std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& name : names) {
        if (!out.empty()) out += ", ";
        out += name;
    }
    return out;
}

// Each byte goes through unsigned char before std::toupper, so bytes above 0x7F do not reach it as
// negative values; "cascade" becomes "CASCADE".
std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::toupper(ch)); });
    return text;
}

// For example, ("id", "integer", true, "0") gives "id integer NOT NULL DEFAULT 0", and with no
// default and nullable it gives just "id integer".
std::string columnLine(const std::string& name, const std::string& type, bool notNull,
                       const std::optional<std::string>& defaultExpr) {
    return name + " " + type + (notNull ? " NOT NULL" : "") +
           (defaultExpr ? " DEFAULT " + *defaultExpr : std::string());
}

// "name: definition" as pg_get_constraintdef writes it.
std::string constraintLine(const KeyShape& key) {
    if (key.kind == KeyKind::Primary) {
        return key.name + ": PRIMARY KEY (" + joined(key.columns) + ")";
    }
    // For example, key f on (a) referencing t(b) with "cascade" and "restrict" gives "f: FOREIGN
    // KEY (a) REFERENCES t(b) ON UPDATE CASCADE ON DELETE RESTRICT".
    return key.name + ": FOREIGN KEY (" + joined(key.columns) + ") REFERENCES " + key.references +
           "(" + joined(key.referencedColumns) + ") ON UPDATE " + upper(key.onUpdate) +
           " ON DELETE " + upper(key.onDelete);
}

// The index definition as pg_get_indexdef writes it.
std::string indexLine(const std::string& name, const std::string& table, bool unique,
                      const std::string& method, const std::vector<std::string>& columns) {
    // For example, ("t_pkey", "t", true, "btree", {"id"}) gives "CREATE UNIQUE INDEX t_pkey ON
    // public.t USING btree (id)".
    return std::string("CREATE ") + (unique ? "UNIQUE " : "") + "INDEX " + name + " ON public." +
           table + " USING " + method + " (" + joined(columns) + ")";
}

std::vector<std::string> sorted(std::vector<std::string> lines) {
    std::sort(lines.begin(), lines.end());
    return lines;
}

long countOf(platform::OdbcConnection& c, const std::string& sql) {
    // A query that yields no value counts as -1, which no expected count equals, so the
    // expectation fails instead of throwing; text that is not a number still makes std::stol
    // throw.
    return std::stol(queryValue(c, sql).value_or("-1"));
}

}  // namespace

void expectInstalledSchema(platform::OdbcConnection& c, const SchemaShape& shape) {
    EXPECT_EQ(databaseOwner(c, shape.database), shape.databaseOwner);

    std::vector<std::string> names;
    for (const auto& table : shape.tables) names.push_back(table.name);
    // Compares the set of table names, so a missing table and an extra one both show up in the
    // same message.
    EXPECT_EQ(sorted(tablesOf(c)), sorted(names));

    for (const auto& table : shape.tables) {
        // Every expectation below carries the table name in its failure message.
        SCOPED_TRACE("table " + table.name);
        EXPECT_EQ(ownerOf(c, table.name), table.owner);

        // Compared as lines, so that a difference shows as text.
        std::vector<std::string> expected;
        for (const auto& col : table.columns) {
            expected.push_back(columnLine(
                col.name, col.type, col.notNull,
                col.defaultExpr ? std::optional<std::string>(col.defaultExpr) : std::nullopt));
        }
        std::vector<std::string> installed;
        for (const auto& col : columnsOf(c, table.name)) {
            installed.push_back(columnLine(col.name, col.type, col.notNull, col.defaultExpr));
        }
        // Not sorted: the installed columns must appear in the same order as in the shape.
        EXPECT_EQ(installed, expected);

        std::vector<std::string> constraints;
        std::vector<std::string> indexes;
        for (const auto& key : shape.keys) {
            if (key.table != table.name) continue;
            constraints.push_back(constraintLine(key));
            if (key.kind == KeyKind::Primary) {
                // A primary key also brings a unique btree index with the constraint's name, so it
                // is expected here; shape.indexes lists only the other indexes.
                indexes.push_back(indexLine(key.name, key.table, true, "btree", key.columns));
            }
        }
        for (const auto& index : shape.indexes) {
            if (index.table != table.name) continue;
            indexes.push_back(
                indexLine(index.name, index.table, index.unique, index.method, index.columns));
        }
        EXPECT_EQ(sorted(constraintsOf(c, table.name)), sorted(constraints));
        EXPECT_EQ(sorted(indexesOf(c, table.name)), sorted(indexes));
        EXPECT_EQ(rowCount(c, table.name), 0);
    }

    EXPECT_TRUE(viewsOf(c).empty());
    // Any relation in public that is neither a table ('r') nor an index ('i') fails this, for
    // example a sequence or a view.
    EXPECT_EQ(countOf(c,
                      "select count(*) from pg_class where relnamespace = 'public'::regnamespace "
                      "and relkind not in ('r', 'i')"),
              0);
    EXPECT_EQ(
        countOf(c, "select count(*) from pg_proc where pronamespace = 'public'::regnamespace"), 0);
    // Only triggers created by users count; internal ones, such as those behind foreign keys, are
    // excluded.
    EXPECT_EQ(countOf(c, "select count(*) from pg_trigger where not tgisinternal"), 0);
}

// Only platform::DbError is caught and turned into its SQLSTATE; any other exception reaches the
// caller.
std::string failureState(platform::OdbcConnection& c, const std::string& sql) {
    try {
        c.execute(sql);
    } catch (const platform::DbError& error) {
        return error.sqlState();
    }
    return {};
}

long rowCount(platform::OdbcConnection& c, const std::string& from) {
    // `from` is pasted into the SQL text, so it can be a table name followed by a where clause.
    return countOf(c, "select count(*) from " + from);
}

// Truncates every table of the database in one statement, so foreign keys between them do not
// block it.
void emptyAllTables(platform::OdbcConnection& c) { c.execute("truncate " + joined(tablesOf(c))); }

}  // namespace crearbd::test
