#include "upgrade_support.h"

#include <sstream>

namespace crearbd::test {

void runAsTarvo(const std::string& database, const std::string& component) {
    auto c = connectAs("Tarvo", testCredentials().require("ClaveRol"), database);
    runScript(*c, component);
}

void runFullUpgrade() {
    runAsTarvo("Corsal", "QNueva");
    runAsTarvo("Exportar", "QModExportar");
    runAsTarvo("Empres", "QModEmpres");
    runAsTarvo("Exportar", "QNewExp");
    runAsTarvo("Empres", "QNewEmp");
}

void recreateUpgradeDatabases() {
    ensureRoleTarvo();
    for (const char* name : {"Corsal", "Exportar", "Empres"}) recreateDatabase(name);
}

Column nullable(const std::string& name, const std::string& type,
                std::optional<std::string> defaultExpr) {
    return {name, type, false, std::move(defaultExpr)};
}

Column required(const std::string& name, const std::string& type,
                std::optional<std::string> defaultExpr) {
    return {name, type, true, std::move(defaultExpr)};
}

std::vector<Column> contractShape() {
    return {
        nullable("idruta", "smallint"),
        required("consecutivo", "integer", "0"),
        required("contrato", "integer"),
        nullable("nucleo", "character varying(5)"),
        required("nombre", "character varying(35)"),
        required("direccion", "character varying(30)"),
        required("npersonas", "smallint"),
        required("servacu", "character varying(1)"),
        required("servalc", "character varying(1)"),
        required("tipofacturado", "character varying(1)", "0"),
        nullable("cerrado", "boolean", "false"),
        nullable("servacu1", "character varying(1)"),
        nullable("servalc1", "character varying(1)"),
    };
}

std::vector<Column> officeContractShape() {
    std::vector<Column> columns{required("idoficina", "smallint")};
    for (auto& column : contractShape()) columns.push_back(column);
    return columns;
}

std::vector<Column> officeMeterShape() {
    return {
        required("idoficina", "smallint"),      required("idmetro", "integer"),
        required("idmesanoini", "smallint"),    required("contrato", "integer"),
        required("idtipometro", "smallint"),    nullable("numeroserie", "character varying(15)"),
        nullable("fechainst", "date"),          required("idmesanofin", "smallint", "0"),
        nullable("lecturaactual", "integer"),   nullable("lecturaanterior", "integer"),
        required("consumo", "numeric", "0"),    required("npersonasanterior", "smallint", "0"),
        required("importe", "numeric", "0"),    nullable("roto", "boolean", "false"),
        required("mesesroto", "smallint", "0"), nullable("causa", "character varying(30)"),
    };
}

std::vector<Column> meterTypeShape() {
    return {
        required("idtipometro", "smallint"),        nullable("modelo", "character varying(20)"),
        required("diametro", "smallint", "0"),      required("digitosenteros", "smallint", "0"),
        required("mesesvidautil", "smallint", "0"),
    };
}

std::vector<Column> routeMonthShape() {
    std::vector<Column> columns{required("idruta", "smallint"), required("idmesano", "smallint")};
    const auto count = [&](const std::string& name) {
        columns.push_back(required(name, "integer", "0"));
    };
    const auto amount = [&](const std::string& name) {
        columns.push_back(required(name, "numeric", "0"));
    };
    count("cont");
    count("npers");
    for (const std::string suffix : {"nomet", "nomet_par"}) {
        count("contacu_" + suffix);
        count("npersacu_" + suffix);
        amount("importeacu_" + suffix);
    }
    for (const std::string suffix : {"met", "met_par", "met_roto"}) {
        count("contacu_" + suffix);
        count("npersacu_" + suffix);
        amount("consumoacu_" + suffix);
        amount("importeacu_" + suffix);
    }
    for (const std::string suffix : {"", "_par"}) {
        count("contalc" + suffix);
        count("npersalc" + suffix);
        amount("importealc" + suffix);
    }
    return columns;
}

std::vector<Column> logShape(const std::string& table) {
    return {
        required("id", "integer", "nextval('" + table + "_id_seq'::regclass)"),
        required("fecha", "timestamp without time zone"),
        required("usuario", "character varying(20)"),
        nullable("pc", "character varying(20)"),
        required("accion", "character varying(20)"),
        nullable("tabla", "character varying(20)"),
        nullable("contrato", "integer"),
        nullable("detalles", "character varying(250)"),
    };
}

std::vector<Column> lastColumns(platform::OdbcConnection& c, const std::string& table,
                                std::size_t count) {
    const auto columns = columnsOf(c, table);
    if (columns.size() < count) return columns;
    return {columns.end() - static_cast<std::ptrdiff_t>(count), columns.end()};
}

std::vector<std::string> catalogSnapshot(platform::OdbcConnection& c) {
    std::vector<std::string> lines;
    for (const auto& table : tablesOf(c)) {
        lines.push_back("table " + table + " owner " + ownerOf(c, table));
        for (const auto& column : columnsOf(c, table)) {
            std::ostringstream line;
            line << "  column " << column;
            lines.push_back(line.str());
        }
        for (const auto& constraint : constraintsOf(c, table)) lines.push_back("  " + constraint);
        for (const auto& index : indexesOf(c, table)) lines.push_back("  " + index);
    }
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
        for (const auto& row : queryRows(c, sql)) lines.push_back(row.at(0).value_or("NULL"));
    }
    return lines;
}

}  // namespace crearbd::test
