/*
 * Reads how the target PostgreSQL tables define their columns and checks them against the desktop
 * source's description of the same tables. readTargetTables runs the TargetColumns catalog query
 * and turns each nine-cell row into a TargetColumn, using kindOf to map the catalog's type code to
 * a Kind. It groups the columns by table name. columnMismatches then walks the plan's tables and
 * reports a different column count, or else each position whose target kind cannot hold the source
 * type; holds decides each pair and typeName names the source type in the message. keyColumns
 * orders a table's key columns by their key position.
 */
#include "migration/target_table.h"

#include <algorithm>
#include <stdexcept>

#include "migration/catalog_query.h"
#include "platform/desktop/desktop_source.h"
#include "platform/odbc_connection.h"
#include "platform/win1252.h"
#include "rules/source_rules.h"

namespace crearbd::migration {
namespace {

using Kind = TargetColumn::Kind;

// A code that is not in the map becomes Other, which holds accepts for any source type.
Kind kindOf(const std::string& code) {
    static const std::map<std::string, Kind> kinds{
        {"i2", Kind::SmallInt}, {"i4", Kind::Integer}, {"i8", Kind::BigInt}, {"n", Kind::Numeric},
        {"f", Kind::Float},     {"c", Kind::Chars},    {"t", Kind::Text},    {"b", Kind::Boolean},
        {"d", Kind::Date},      {"x", Kind::Bytes}};
    const auto found = kinds.find(code);
    return found == kinds.end() ? Kind::Other : found->second;
}

// A null cell is reported as a malformed catalog row. Text that is not a number makes std::stoi
// throw std::invalid_argument or std::out_of_range instead.
int number(const std::optional<std::string>& cell) {
    if (!cell) throw std::runtime_error("El catálogo describió mal una columna.");
    return std::stoi(*cell);
}

bool isNumber(Kind kind) {
    return kind == Kind::SmallInt || kind == Kind::Integer || kind == Kind::BigInt ||
           kind == Kind::Numeric || kind == Kind::Float;
}

bool isText(Kind kind) { return kind == Kind::Chars || kind == Kind::Text; }

// Whether a target column of `kind` can hold what a desktop column of `type` holds. Widths
// are not compared: each value is checked against its column as it is read.
bool holds(Kind kind, platform::DesktopType type) {
    using T = platform::DesktopType;
    // Widths are not compared here, so Other and text targets accept every source type; the values
    // themselves are checked as they are read.
    if (kind == Kind::Other || isText(kind)) return true;
    switch (type) {
        case T::Text:
        case T::Memo:
        case T::Guid:
            return false;
        case T::Byte:
        case T::Integer:
        case T::Long:
        case T::Currency:
        case T::Single:
        case T::Double:
        case T::Numeric:
            // A numeric source may also go into a Boolean target, and a Boolean source into any
            // number.
            return isNumber(kind) || kind == Kind::Boolean;
        case T::Boolean:
            return isNumber(kind) || kind == Kind::Boolean;
        case T::DateTime:
            return kind == Kind::Date;
        case T::Binary:
        case T::Ole:
            return kind == Kind::Bytes;
        case T::Other:
            return true;
    }
    // Reached only for a value outside the enumerators, which is accepted like Other.
    return true;
}

std::string typeName(platform::DesktopType type) {
    using T = platform::DesktopType;
    switch (type) {
        case T::Boolean:
            return "Sí/No";
        case T::Byte:
            return "Byte";
        case T::Integer:
            return "Entero";
        case T::Long:
            return "Entero largo";
        case T::Currency:
            return "Moneda";
        case T::Single:
            return "Simple";
        case T::Double:
            return "Doble";
        case T::DateTime:
            return "Fecha/Hora";
        case T::Binary:
            return "Binario";
        case T::Text:
            return "Texto";
        case T::Ole:
            return "Objeto OLE";
        case T::Memo:
            return "Memo";
        case T::Guid:
            return "Id. de réplica";
        case T::Numeric:
            return "Decimal";
        case T::Other:
            break;
    }
    // Used for Other and for any value outside the enumerators.
    return "desconocido";
}

}  // namespace

// Pairs each key column's key position with its index and sorts the pairs. For example, keys {2,
// 0, 1} on columns a, b, c give the pairs (2,0) and (1,2), which sort to the positions {2, 0}.
// Columns with key 0 are left out, so a table without a primary key gives an empty list.
std::vector<std::size_t> TargetTable::keyColumns() const {
    std::vector<std::pair<int, std::size_t>> keyed;
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (columns[i].key > 0) keyed.emplace_back(columns[i].key, i);
    std::sort(keyed.begin(), keyed.end());
    std::vector<std::size_t> positions;
    for (const auto& k : keyed) positions.push_back(k.second);
    return positions;
}

std::map<std::string, TargetTable> readTargetTables(platform::OdbcConnection& connection,
                                                    const std::vector<std::string>& tables) {
    // The rows come back as raw bytes, so names and types are converted from Windows-1252 one by
    // one.
    const auto rows = connection.queryBytes(catalogQuery("TargetColumns", {{"tables", tables}}));
    std::map<std::string, TargetTable> targets;
    for (const auto& row : rows.rows()) {
        // Expected cells: table, column name, formatted type and kind code, which must not be
        // null, then length, precision, scale, not-null flag and key position, which number()
        // checks.
        if (row.size() != 9 || !row[0] || !row[1] || !row[2] || !row[3])
            throw std::runtime_error("El catálogo describió mal una columna.");
        TargetColumn column;
        column.name = platform::win1252::toUtf8(*row[1]);
        column.type = platform::win1252::toUtf8(*row[2]);
        column.kind = kindOf(*row[3]);
        column.length = number(row[4]);
        column.precision = number(row[5]);
        column.scale = number(row[6]);
        column.notNull = number(row[7]) != 0;
        column.key = number(row[8]);
        // The table name is used as the key unconverted, so it must match the plan's name byte for
        // byte. Columns are appended in the order the query returns its rows.
        targets[*row[0]].columns.push_back(std::move(column));
    }
    return targets;
}

std::vector<Problem> columnMismatches(const platform::DesktopSource& source,
                                      const std::vector<std::string>& tables,
                                      const std::map<std::string, TargetTable>& targets) {
    std::vector<Problem> problems;
    for (const std::string& table : tables) {
        const auto target = targets.find(table);
        const platform::DesktopTableInfo* info = source.table(table);
        // Tables missing on either side are skipped silently, as is the newest-voucher table.
        if (target == targets.end() || !info || table == rules::kNewestVoucherEntry) continue;
        const auto& columns = target->second.columns;
        // With different counts the positions cannot be paired, so this one problem stands for the
        // whole table.
        if (info->columns.size() != columns.size()) {
            problems.push_back(
                {table, "", "", "",
                 "la tabla del fichero tiene " + std::to_string(info->columns.size()) +
                     " columnas y la de PostgreSQL " + std::to_string(columns.size())});
            continue;
        }
        // Columns are paired by position, not by name.
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (holds(columns[i].kind, info->columns[i].type)) continue;
            problems.push_back({table, "", columns[i].name, "",
                                "la columna " + info->columns[i].name + " del fichero es de tipo " +
                                    typeName(info->columns[i].type) + " y la de PostgreSQL (" +
                                    columns[i].type + ") no puede guardar sus valores"});
        }
    }
    return problems;
}

}  // namespace crearbd::migration
