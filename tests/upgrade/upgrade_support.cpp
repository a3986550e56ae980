/*
 * Helpers for the upgrade tests. Each script runs on a connection opened as Tarvo with the
 * ClaveRol value from the test credentials. runFullUpgrade applies five scripts in a fixed order
 * across Corsal, Exportar and Empres. recreateUpgradeDatabases ensures the role before recreating
 * those three databases. catalogSnapshot turns the public schema into ordered text lines, so two
 * databases can be compared as plain vectors.
 */
#include "upgrade_support.h"

#include <sstream>

namespace crearbd::test {

void runAsTarvo(const std::string& database, const std::string& component) {
    auto c = connectAs("Tarvo", testCredentials().require("ClaveRol"), database);
    runScript(*c, component);
}

void runFullUpgrade() {
    // Corsal comes first. Exportar and Empres each get their modification script before their
    // new-tables script.
    runAsTarvo("Corsal", "QNueva");
    runAsTarvo("Exportar", "QModExportar");
    runAsTarvo("Empres", "QModEmpres");
    runAsTarvo("Exportar", "QNewExp");
    runAsTarvo("Empres", "QNewEmp");
}

void recreateUpgradeDatabases() {
    // The role is ensured before any of the three databases is recreated.
    ensureRoleTarvo();
    for (const char* name : {"Corsal", "Exportar", "Empres"}) recreateDatabase(name);
}

std::vector<Column> lastColumns(platform::OdbcConnection& c, const std::string& table,
                                std::size_t count) {
    const auto columns = columnsOf(c, table);
    // With fewer columns than asked for, the whole list is returned. For example, count 5 on a
    // 3-column table gives those 3 and never forms an iterator before begin.
    if (columns.size() < count) return columns;
    // For example, 7 columns and count 2 give the columns at zero-based positions 5 and 6, still
    // in table order.
    return {columns.end() - static_cast<std::ptrdiff_t>(count), columns.end()};
}

std::vector<std::string> catalogSnapshot(platform::OdbcConnection& c) {
    std::vector<std::string> lines;
    // Each table line is followed by its indented columns, constraints and indexes. An indented
    // line therefore belongs to the nearest table line above it.
    for (const auto& table : tablesOf(c)) {
        lines.push_back("table " + table + " owner " + ownerOf(c, table));
        for (const auto& column : columnsOf(c, table)) {
            std::ostringstream line;
            // The column is written through its stream operator, in whatever form that operator
            // gives.
            line << "  column " << column;
            lines.push_back(line.str());
        }
        for (const auto& constraint : constraintsOf(c, table)) lines.push_back("  " + constraint);
        for (const auto& index : indexesOf(c, table)) lines.push_back("  " + index);
    }
    // Each query returns one text column that already carries its kind prefix. Ordering by that
    // text keeps snapshots comparable whatever order the catalog holds rows in. In the statistics
    // query, attstattarget >= 0 keeps only columns whose statistics target was set.
    const char* const others[] = {
        "select 'sequence ' || c.relname || ' owner ' || pg_get_userbyid(c.relowner) "
        "from pg_class c join pg_namespace n on n.oid = c.relnamespace "
        "where n.nspname = 'public' and c.relkind = 'S' order by 1",
        "select 'view ' || viewname || ' ' || definition from pg_views "
        "where schemaname = 'public' order by 1",
        "select 'function ' || p.proname || ' owner ' || pg_get_userbyid(p.proowner) "
        "from pg_proc p join pg_namespace n on n.oid = p.pronamespace "
        "where n.nspname = 'public' order by 1",
        "select 'trigger ' || pg_get_triggerdef(t.oid) from pg_trigger t "
        "where not t.tgisinternal order by 1",
        "select 'statistics ' || attrelid::regclass || '.' || attname || ' ' || attstattarget "
        "from pg_attribute where attstattarget >= 0 and attnum > 0 and not attisdropped "
        "and attrelid in (select c.oid from pg_class c join pg_namespace n "
        "on n.oid = c.relnamespace where n.nspname = 'public') order by 1",
    };
    for (const char* sql : others) {
        // A null first column is recorded as the text NULL, so the row is kept rather than
        // skipped.
        for (const auto& row : queryRows(c, sql)) lines.push_back(row.at(0).value_or("NULL"));
    }
    return lines;
}

}  // namespace crearbd::test
