// The installed Corsal schema read back from the server's catalog and compared with the
// expected shape, and the rows the script seeds.

#include <gtest/gtest.h>

#include <set>

#include "corsal_db.h"
#include "corsal_expected.h"
#include "platform/credentials.h"
#include "support/schema_expectations.h"
#include "support/shared_shapes.h"

namespace crearbd::test::corsal {
namespace {

class CorsalInstalled : public CorsalDatabase {};

// The constraints of a table with each check constraint reduced to its name and kind (its
// behaviour is tested on its own), and those expected: the keys, and the check of recibo.
std::vector<std::string> installedConstraints(const std::string& table) {
    std::vector<std::string> out;
    for (auto line : constraintsOf(CorsalInstalled::db(), table)) {
        const auto check = line.find(": CHECK ");
        if (check != std::string::npos) line.erase(check + 7);
        out.push_back(line);
    }
    return out;
}

std::vector<std::string> expectedConstraints(const TableShape& table) {
    auto out = table.constraints;
    if (table.name == "recibo") out.push_back("check_tipofacturado: CHECK");
    return out;
}

// Nothing beyond tables, views, keys and indexes: no sequences, functions, triggers or
// granted privileges. The tables' shapes are compared below, their checks by name only.
TEST_F(CorsalInstalled, HoldsExactlyTheExpectedTablesAndViews) {
    std::vector<std::string> names;
    for (const auto& table : tables()) names.push_back(table.name);
    EXPECT_EQ(names.size(), 41u);
    EXPECT_TRUE(holdsOnly(db(), "Corsal", names, views()));
}

TEST_F(CorsalInstalled, EveryTableHasItsColumnsInOrderAndItsOwner) {
    for (const auto& table : tables()) {
        SCOPED_TRACE("table " + table.name);
        EXPECT_EQ(ownerOf(db(), table.name), table.owner);
        EXPECT_TRUE(sameColumns(columnsOf(db(), table.name), table.columns));
    }
}

TEST_F(CorsalInstalled, EveryTableHasItsKeysAndIndexes) {
    std::size_t constraintCount = 0;
    std::size_t indexCount = 0;
    for (const auto& table : tables()) {
        SCOPED_TRACE("table " + table.name);
        const auto constraints = expectedConstraints(table);
        EXPECT_TRUE(sameConstraints(installedConstraints(table.name), constraints));
        EXPECT_TRUE(sameIndexes(indexesOf(db(), table.name), table.indexes));
        constraintCount += constraints.size();
        indexCount += table.indexes.size();
    }
    // The expectation tables themselves: 38 primary keys (one inline), 27 foreign keys
    // and the check; 38 key indexes and 27 others.
    EXPECT_EQ(constraintCount, 38u + 27u + 1u);
    EXPECT_EQ(indexCount, 38u + 27u);
}

TEST_F(CorsalInstalled, ViewsBelongToTarvoAndHaveTheirColumns) {
    for (const auto& view : views()) EXPECT_EQ(ownerOf(db(), view), "Tarvo") << view;
    EXPECT_EQ(columnsOf(db(), "contratosmetrados"),
              (std::vector<Column>{nullable("contrato", "integer")}));
    EXPECT_EQ(columnsOf(db(), "contratosmetradosnorotos"),
              (std::vector<Column>{nullable("contrato", "integer")}));
    EXPECT_EQ(columnsOf(db(), "qmesano"),
              (std::vector<Column>{nullable("idmesano", "smallint"), nullable("mesano", "text")}));
}

using Rows = std::vector<Row>;

TEST_F(CorsalInstalled, SeedsTheReferenceRows) {
    EXPECT_EQ(queryRows(db(), "select idmes::text, mes from meses order by meses.idmes"),
              monthNames());
    EXPECT_EQ(
        queryRows(db(), "select idtipo, tipo, diascaducaclave::text from tipousuario order by 1"),
        (Rows{{"0", "Administrador", "60"}, {"1", "Operador", "90"}}));
    EXPECT_EQ(queryRows(db(),
                        "select id::text, desde::text, hasta::text, tarifa::text "
                        "from metro_tarifas order by metro_tarifas.id"),
              (Rows{{"1", "0.0", "3.0", "0.25"},
                    {"2", "3.0", "4.5", "0.50"},
                    {"3", "4.5", "6.0", "0.75"},
                    {"4", "6.0", "7.5", "1.00"},
                    {"5", "7.5", "0.0", "1.50"}}));
    EXPECT_EQ(queryRows(db(), "select idservicio, servicio from servicio order by 1"),
              (Rows{{"N", "No"}, {"P", "Paralizado"}, {"S", "Si"}}));
    EXPECT_EQ(
        queryRows(db(),
                  "select idoficina::text, idprovincia::text, provincia, idempresa::text, "
                  "empresa, idueb::text, ueb, idmunicipio::text, municipio, "
                  "tarifaacu::text, tarifaalc::text, normaconsumo::text, "
                  "tarifaxnorma::text, mesescalcpromedioconsumo::text, "
                  "mesesmetroroto::text, prefoliada::text, foliada::text from oficina"),
        (Rows{{"0", "0", "NOMBRE PROVINCIA", "0", "NOMBRE EMPRESA", "0", "NOMBRE UEB", "0",
               "NOMBRE MUNICIPIO", "1.00", "0.30", "3.00", "0.25", "3", "6", "false", "false"}}));
}

TEST_F(CorsalInstalled, SeedsTheAdministratorWithTheInitialPasswordAndToday) {
    // The test run's value holds a quote and a blank: it must come back unchanged.
    const std::string clave =
        testCredentials().require(platform::Credentials::kClaveAdministradorInicial);
    EXPECT_EQ(queryRows(db(),
                        "select usuario, clave, idtipo, (fechacambio = current_date)::text "
                        "from usuario"),
              (Rows{{"Administrador", clave, "0", "true"}}));
    EXPECT_EQ(
        queryRows(db(), "select usuario, clave, (fecha = current_date)::text from usuario_claves"),
        (Rows{{"Administrador", clave, "true"}}));
}

TEST_F(CorsalInstalled, LeavesEveryOtherTableAndViewEmpty) {
    const std::set<std::string> seeded = {"meses",          "tipousuario",   "usuario",
                                          "usuario_claves", "metro_tarifas", "oficina",
                                          "servicio"};
    for (const auto& table : tables()) {
        if (seeded.count(table.name)) continue;
        EXPECT_EQ(rowCount(db(), table.name), 0) << table.name;
    }
    for (const auto& view : views()) {
        EXPECT_EQ(rowCount(db(), view), 0) << view;
    }
}

}  // namespace
}  // namespace crearbd::test::corsal
