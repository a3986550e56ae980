#pragma once

// Running the upgrade scripts as the upgrade action does (each on its own connection,
// logged in as Tarvo), and the expected shapes of what they build, written as data.

#include <string>
#include <vector>

#include "support/schema_expectations.h"
#include "support/shared_shapes.h"

namespace crearbd::test {

// Runs one query component on a fresh connection of the role Tarvo to `database`.
void runAsTarvo(const std::string& database, const std::string& component);

// The five scripts of "Modificar y crear tablas nuevas de Corsal", in the action's order.
void runFullUpgrade();

// Drops and installs Corsal, Exportar and Empres from their schema scripts.
void recreateUpgradeDatabases();

// The last `count` columns of a table.
std::vector<Column> lastColumns(platform::OdbcConnection& c, const std::string& table,
                                std::size_t count);

// Everything structural of the public schema as text lines: tables with owner, columns,
// constraints and indexes, sequences with owner, views, functions and triggers.
std::vector<std::string> catalogSnapshot(platform::OdbcConnection& c);

}  // namespace crearbd::test
