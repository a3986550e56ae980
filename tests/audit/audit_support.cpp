/*
 * Gives the audit tests their access to the server: Tarvo connections on Corsal, a fresh upgraded
 * Corsal, readers of usuario_bitacora, role clean-up, and two other readings of the server, the
 * per-transaction scan counters of bitacora and a psql child process. installUpgradedCorsal runs
 * ensureRoleTarvo, recreates Corsal, then runs QNueva as Tarvo. Log readers work in pairs:
 * lastLogId before the work, then logRowsAfter with that id, so only rows the work wrote are
 * compared.
 */
#include "audit_support.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <utility>

#include "platform/sql_text.h"
#include "support/test_files.h"

namespace crearbd::test {

// gtest prints LogRow values through this in failure messages; a present contrato or detalles is
// quoted and a null one shows as NULL, so an empty text and a null differ in the output.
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
    // The role is made first because the upgrade connects as Tarvo, and the database is recreated
    // before the upgrade so that it runs on a fresh schema.
    ensureRoleTarvo();
    recreateDatabase("Corsal");
    runUpgrade();
}

long lastLogId(platform::OdbcConnection& c) {
    // coalesce turns the null max of an empty table into 0, so there is always a value to
    // dereference and parse.
    return std::stol(*queryValue(c, "select coalesce(max(id), 0) from usuario_bitacora"));
}

std::vector<LogRow> logRowsAfter(platform::OdbcConnection& c, long id) {
    std::vector<LogRow> rows;
    for (const auto& r : queryRows(c,
                                   "select usuario, accion, tabla, contrato, detalles, pc "
                                   "from usuario_bitacora where id > " +
                                       std::to_string(id) + " order by id")) {
        // A null usuario, accion or tabla becomes the text NULL; contrato and detalles keep their
        // optional, so a null text compares as std::nullopt.
        rows.push_back(
            {r[0].value_or("NULL"), r[1].value_or("NULL"), r[2].value_or("NULL"), r[3], r[4]});
        // A non-null pc is folded into usuario, so such a row never equals an expected row and
        // shows up in the failure output.
        if (r[5]) rows.back().usuario += " (pc " + *r[5] + ")";
    }
    return rows;
}

bool roleExists(platform::OdbcConnection& c, const std::string& name) {
    return queryValue(c, "select 1 from pg_roles where rolname = " + platform::quoteLiteral(name))
        .has_value();
}

void dropRoles(const std::vector<std::string>& names) {
    auto server = connectSuperuser("postgres");
    std::unique_ptr<platform::OdbcConnection> corsal;
    if (databaseExists("Corsal")) corsal = connectSuperuser("Corsal");
    for (const auto& name : names) {
        if (!roleExists(*server, name)) continue;
        // drop owned by goes first: a role that still owns objects or holds privileges in a
        // database cannot be dropped.
        if (corsal) corsal->execute("drop owned by " + identifier(name));
        server->execute("drop role " + identifier(name));
    }
}

std::string identifier(const std::string& name) {
    std::string out = "\"";
    for (const char ch : name) {
        // Each double quote is doubled, so a"b comes out as "a""b".
        if (ch == '"') out += '"';
        out += ch;
    }
    return out + "\"";
}

void installWholeTablePipeline() {
    connectTarvo()->execute(
        readFile(std::filesystem::path(CREARBD_AUDIT_SQL_DIR) / "whole_table_pipeline.sql"));
}

// Both counter reads run on c itself because pg_stat_xact_user_tables reports only the current
// transaction of its own session; the work's scans are the difference, so before {2, 0} and after
// {3, 1} give {1, 1}. at(0) and value() throw if the view has no row for bitacora.
TransitScans transitScansDuring(platform::OdbcConnection& c, const std::function<void()>& work) {
    const auto counts = [&c] {
        const auto rows = queryRows(
            c,
            "select coalesce(seq_scan, 0), coalesce(idx_scan, 0) from pg_stat_xact_user_tables "
            "where relid = 'public.bitacora'::regclass");
        return TransitScans{std::stol(rows.at(0).at(0).value()),
                            std::stol(rows.at(0).at(1).value())};
    };
    const TransitScans before = counts();
    work();
    const TransitScans after = counts();
    return {after.whole - before.whole, after.index - before.index};
}

std::string psqlRows(const std::string& sql) {
    // An unset or empty CREARBD_TEST_PORT falls back to 5432.
    const char* port = std::getenv("CREARBD_TEST_PORT");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PGPASSWORD"), QString::fromStdString(superuserPassword()));
    QProcess psql;
    psql.setProcessEnvironment(environment);
    // -X skips the user's psqlrc, -q, -A and -t leave only the bare rows, and ON_ERROR_STOP=1
    // makes a failing statement end psql with a non-zero code.
    psql.start(QStringLiteral("psql"),
               {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-A"),
                QStringLiteral("-t"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                QStringLiteral("-h"), QStringLiteral("localhost"), QStringLiteral("-p"),
                QString::fromLatin1(port && *port ? port : "5432"), QStringLiteral("-U"),
                QString::fromStdString(kSuperuser), QStringLiteral("-d"), QStringLiteral("Corsal"),
                QStringLiteral("-c"), QString::fromStdString(sql)});
    const bool finished = psql.waitForFinished(120000);
    // A run that outlasts 120000 ms (two minutes), crashes or exits non-zero throws with psql's
    // error output and the SQL.
    if (!finished || psql.exitStatus() != QProcess::NormalExit || psql.exitCode() != 0) {
        throw std::runtime_error("psql failed: " + psql.readAllStandardError().toStdString() +
                                 "\nSQL: " + sql);
    }
    return psql.readAllStandardOutput().toStdString();
}

}  // namespace crearbd::test
