#pragma once

// The audit trail installed as the upgrade installs it, and readers of the user log.

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/schema_expectations.h"

namespace crearbd::test {

// One row of usuario_bitacora as the audit functions write it (pc is always null).
struct LogRow {
    std::string usuario;
    std::string accion;
    std::string tabla;
    std::optional<std::string> contrato;
    std::optional<std::string> detalles;
    bool operator==(const LogRow&) const = default;
};
std::ostream& operator<<(std::ostream& os, const LogRow& row);

// A row written on the connection of the application role.
LogRow tarvoRow(std::string accion, std::string tabla, std::optional<std::string> contrato,
                std::optional<std::string> detalles);

// The connection of the upgrade: the role Tarvo with the role password, on Corsal.
std::unique_ptr<platform::OdbcConnection> connectTarvo();

// Runs the Corsal upgrade ("QNueva") on a connection of its own, as the upgrade does.
void runUpgrade();

// A fresh Corsal from its schema script, upgraded once.
void installUpgradedCorsal();

// The highest id of usuario_bitacora (0 when empty), and the rows above an id, in id order.
long lastLogId(platform::OdbcConnection& c);
std::vector<LogRow> logRowsAfter(platform::OdbcConnection& c, long id);

bool roleExists(platform::OdbcConnection& c, const std::string& name);

// Drops the roles that exist among `names`, with whatever they own or hold in Corsal.
void dropRoles(const std::vector<std::string>& names);

// A name written as a quoted SQL identifier.
std::string identifier(const std::string& name);

// Puts the earlier form of the log pipeline (whole_table_pipeline.sql: each step copies and
// empties bitacora whole, no index) in place of the installed one on an upgraded Corsal.
void installWholeTablePipeline();

// How a piece of work read bitacora, as the server counts it for the current transaction
// of `c`: scans of the whole table and scans through an index. The work must run inside a
// transaction that `c` has begun, and on `c`.
struct TransitScans {
    long whole = 0;
    long index = 0;
};
TransitScans transitScansDuring(platform::OdbcConnection& c, const std::function<void()>& work);

// The rows of a query on Corsal as psql prints them (a line each, fields separated by "|"),
// read as the superuser: a way to the server that shares nothing with the ODBC driver.
std::string psqlRows(const std::string& sql);

}  // namespace crearbd::test
