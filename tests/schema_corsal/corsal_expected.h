#pragma once

// The shape the Corsal schema script must leave behind, written out as data: tables
// with their columns in order, primary keys, indexes and foreign keys.

#include <string>
#include <vector>

namespace crearbd::test::corsal {

struct ColumnSpec {
    const char* name;
    const char* type;  // as format_type() spells it
    bool notNull;
    const char* deflt;  // as pg_get_expr() shows the default; nullptr: none
};

struct TableSpec {
    std::string name;
    std::string owner;
    std::vector<ColumnSpec> columns;
};

struct PrimaryKeySpec {
    const char* table;
    const char* name;
    std::vector<std::string> columns;
};

struct IndexSpec {
    const char* name;
    const char* table;
    bool unique;
    std::vector<std::string> columns;
};

// Referential actions as pg_get_constraintdef writes them; "" is NO ACTION (no clause).
struct ForeignKeySpec {
    const char* table;
    const char* name;
    std::vector<std::string> columns;
    const char* references;
    std::vector<std::string> referencedColumns;
    const char* onUpdate;
    const char* onDelete;
};

const std::vector<TableSpec>& tables();
const std::vector<std::string>& views();
const std::vector<PrimaryKeySpec>& primaryKeys();
const std::vector<IndexSpec>& indexes();
const std::vector<ForeignKeySpec>& foreignKeys();

}  // namespace crearbd::test::corsal
