#pragma once

// The expected shape of an installed schema, written as data, and the check that reads
// the installed catalog back and compares it with that shape.

#include <string>
#include <utility>
#include <vector>

#include "platform/odbc_connection.h"

namespace crearbd::test {

// One column as the schema lists it; a null defaultExpr means no default.
struct ColumnShape {
    const char* name;
    const char* type;
    bool notNull;
    const char* defaultExpr;
};

struct TableShape {
    std::string name;
    std::string owner;
    std::vector<ColumnShape> columns;
};

enum class KeyKind { Primary, Foreign };

struct KeyShape {
    std::string table;
    std::string name;
    KeyKind kind;
    std::vector<std::string> columns;
    std::string references;  // foreign keys only
    std::vector<std::string> referencedColumns;
    std::string onUpdate;  // "cascade", ...
    std::string onDelete;
};

inline KeyShape primaryKey(std::string table, std::string name, std::vector<std::string> columns) {
    return {
        std::move(table), std::move(name), KeyKind::Primary, std::move(columns), {}, {}, {}, {}};
}

inline KeyShape foreignKey(std::string table, std::string name, std::vector<std::string> columns,
                           std::string references, std::vector<std::string> referencedColumns,
                           std::string onUpdate, std::string onDelete) {
    return {std::move(table),    std::move(name),       KeyKind::Foreign,
            std::move(columns),  std::move(references), std::move(referencedColumns),
            std::move(onUpdate), std::move(onDelete)};
}

struct IndexShape {
    std::string name;
    std::string table;
    bool unique;
    std::string method;
    std::vector<std::string> columns;
};

struct SchemaShape {
    std::string database;
    std::string databaseOwner;
    std::vector<TableShape> tables;
    std::vector<KeyShape> keys;
    std::vector<IndexShape> indexes;  // besides those that the keys bring
};

// The superuser that runs the schema scripts in the tests.
inline const std::string kSuperuser = "postgres";

// Compares tables, columns, keys, indexes and owners of the connected database with the
// shape (gtest expectations), and checks that it holds nothing else: no view, sequence,
// function or trigger, and no row.
void expectInstalledSchema(platform::OdbcConnection& c, const SchemaShape& shape);

// The SQLSTATE with which the statement fails, or "" when it succeeds.
std::string failureState(platform::OdbcConnection& c, const std::string& sql);

// Number of rows of a table (or of "table where ...").
long rowCount(platform::OdbcConnection& c, const std::string& from);

// Empties every table of the connected database.
void emptyAllTables(platform::OdbcConnection& c);

}  // namespace crearbd::test
