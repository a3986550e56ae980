#include "audit_support.h"

#include <utility>

#include "scripts/script_catalog.h"

namespace crearbd::test {

std::ostream& operator<<(std::ostream& os, const LogRow& row) {
    const auto show = [](const std::optional<std::string>& v) {
        return v ? "\"" + *v + "\"" : std::string("NULL");
    };
    return os << "{" << row.usuario << ", " << row.accion << ", " << row.tabla << ", "
              << show(row.contrato) << ", " << show(row.detalles) << "}";
}

LogRow tarvoRow(std::string accion, std::string tabla, std::optional<std::string> contrato,
                std::optional<std::string> detalles) {
    return {"Tarvo", std::move(accion), std::move(tabla), std::move(contrato), std::move(detalles)};
}

std::unique_ptr<platform::OdbcConnection> connectTarvo() {
    return connectAs("Tarvo", testCredentials().require(platform::Credentials::kClaveRol),
                     "Corsal");
}

void runUpgrade() {
    auto c = connectTarvo();
    runScript(*c, "QNueva");
}

void installUpgradedCorsal() {
    ensureRoleTarvo();
    recreateDatabase("Corsal");
    runUpgrade();
}

long lastLogId(platform::OdbcConnection& c) {
    return std::stol(*queryValue(c, "select coalesce(max(id), 0) from usuario_bitacora"));
}

std::vector<LogRow> logRowsAfter(platform::OdbcConnection& c, long id) {
    std::vector<LogRow> rows;
    for (const auto& r : queryRows(c,
                                   "select usuario, accion, tabla, contrato, detalles, pc "
                                   "from usuario_bitacora where id > " +
                                       std::to_string(id) + " order by id")) {
        rows.push_back(
            {r[0].value_or("NULL"), r[1].value_or("NULL"), r[2].value_or("NULL"), r[3], r[4]});
        if (r[5]) rows.back().usuario += " (pc " + *r[5] + ")";
    }
    return rows;
}

bool roleExists(platform::OdbcConnection& c, const std::string& name) {
    return queryValue(c, "select 1 from pg_roles where rolname = " + scripts::quoteLiteral(name))
        .has_value();
}

void dropRoles(const std::vector<std::string>& names) {
    auto server = connectSuperuser("postgres");
    std::unique_ptr<platform::OdbcConnection> corsal;
    if (databaseExists("Corsal")) corsal = connectSuperuser("Corsal");
    for (const auto& name : names) {
        if (!roleExists(*server, name)) continue;
        if (corsal) corsal->execute("drop owned by " + identifier(name));
        server->execute("drop role " + identifier(name));
    }
}

std::string identifier(const std::string& name) {
    std::string out = "\"";
    for (const char ch : name) {
        if (ch == '"') out += '"';
        out += ch;
    }
    return out + "\"";
}

}  // namespace crearbd::test
