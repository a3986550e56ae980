#pragma once

// Columns that tables of several databases share, each list written once: the tables that
// Exportar copies out of Corsal, the figures that Empres, Exportar, Brena and Ex_brena keep
// per month, and what the upgrade scripts build again. A test adds the columns that one
// table has of its own around these.

#include <string>
#include <vector>

#include "platform/odbc_connection.h"
#include "support/pg_test.h"
#include "support/schema_expectations.h"

namespace crearbd::test {

std::vector<Column> contractShape();        // Corsal's contrato: the 13 columns
std::vector<Column> officeContractShape();  // idoficina, then contractShape()
// Corsal's and Exportar's ex_metro, Empres's metro.
std::vector<Column> officeMeterShape();
std::vector<Column> meterTypeShape();  // tipometro and ex_tipometro
// Corsal's ex_consumo_estado and Exportar's: idoficina, idmesano DEFAULT 1, idruta and five
// nullable counts DEFAULT 0.
std::vector<Column> consumptionStateShape();
// Corsal's route statistics (e_acu_met, e_alc, ...): key, contracts, people, the
// consumption where `withConsumption`, and the amount.
std::vector<Column> statisticsShape(bool withConsumption);
std::vector<Column> logShape(const std::string& table);  // usuario_bitacora, bitacora

// The key of Empres's and Exportar's monthly office tables: idoficina, idruta (smallint)
// and idmesano (integer), each NOT NULL DEFAULT 0.
std::vector<Column> officeMonthKey();

// The twelve figures of the accounts receivable of a month, after the table's key: six
// amounts (total, hasta30 ... mas120) and six counts (conttotal ... contmas120), each
// NOT NULL DEFAULT 0.
std::vector<Column> receivableFigures();

// Whether importealc admits null among the sales figures of a table.
enum class Importealc { Nullable, Required };

// The 26 sales figures of a month (of a route, an office or a company), in their order:
// counts integer, amounts numeric, each NOT NULL DEFAULT 0, and importealc DEFAULT 0 as
// `importealc` says: NOT NULL in Corsal's ruta_mes and Empres's oficinames, nullable in
// Exportar's ex_oficinames and the companies' ventas and ex_ventas.
std::vector<Column> salesFigures(Importealc importealc);
// idruta, idmesano and the sales figures, importealc NOT NULL (the upgrade's ruta_mes_tmp).
std::vector<Column> routeMonthShape();

// tipousuario, usuario and usuario_claves as the company scripts (Empres, Brena) make them.
std::vector<TableShape> companyUserTables();
// Whether those tables hold their seeds alone: the two user types and the initial
// administrator (ClaveAdministradorInicial of the test run, changed today). Reports
// through gtest.
void expectSeededUsers(platform::OdbcConnection& c);

// The rows of meses as the schema scripts seed them: the month's number and its name.
std::vector<Row> monthNames();

}  // namespace crearbd::test
