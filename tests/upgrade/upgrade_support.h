#pragma once

// Running the upgrade scripts as the upgrade action does (each on its own connection,
// logged in as Tarvo), and the expected shapes of what they build, written as data.

#include <optional>
#include <string>
#include <vector>

#include "support/schema_expectations.h"

namespace crearbd::test {

// Runs one query component on a fresh connection of the role Tarvo to `database`.
void runAsTarvo(const std::string& database, const std::string& component);

// The five scripts of "Modificar y crear tablas nuevas de Corsal", in the action's order.
void runFullUpgrade();

// Drops and installs Corsal, Exportar and Empres from their schema scripts.
void recreateUpgradeDatabases();

// Column builders: nullable or NOT NULL, with an optional default expression as the
// server reads it back.
Column nullable(const std::string& name, const std::string& type,
                std::optional<std::string> defaultExpr = std::nullopt);
Column required(const std::string& name, const std::string& type,
                std::optional<std::string> defaultExpr = std::nullopt);

// The shapes that the upgrade scripts define.
std::vector<Column> contractShape();        // Corsal's contrato: the 13 columns
std::vector<Column> officeContractShape();  // idoficina, then contractShape()
std::vector<Column> officeMeterShape();     // ex_metro (Exportar) and metro (Empres)
std::vector<Column> meterTypeShape();
std::vector<Column> routeMonthShape();                   // the 28 columns of ruta_mes_tmp
std::vector<Column> logShape(const std::string& table);  // usuario_bitacora, bitacora

// The last `count` columns of a table.
std::vector<Column> lastColumns(platform::OdbcConnection& c, const std::string& table,
                                std::size_t count);

// Everything structural of the public schema as text lines: tables with owner, columns,
// constraints and indexes, sequences with owner, views, functions and triggers.
std::vector<std::string> catalogSnapshot(platform::OdbcConnection& c);

}  // namespace crearbd::test
