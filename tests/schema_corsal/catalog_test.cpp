// The installed Corsal schema read back from the server's catalog and compared with the
// expected shape, and the rows the script seeds.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "corsal_db.h"
#include "corsal_expected.h"
#include "platform/credentials.h"
#include "support/pg_test.h"

namespace crearbd::test::corsal {
namespace {

class CorsalInstalled : public CorsalDatabase {};

std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& name : names) {
        if (!out.empty()) out += ", ";
        out += name;
    }
    return out;
}

std::vector<std::string> sorted(std::vector<std::string> lines) {
    std::sort(lines.begin(), lines.end());
    return lines;
}

// What pg_get_constraintdef writes for the expected keys; a check constraint is reduced
// to its name and kind (its behaviour is tested on its own).
std::vector<std::string> expectedConstraints(const std::string& table) {
    std::vector<std::string> out;
    for (const auto& key : primaryKeys()) {
        if (key.table != table) continue;
        out.push_back(std::string(key.name) + ": PRIMARY KEY (" + joined(key.columns) + ")");
    }
    for (const auto& key : foreignKeys()) {
        if (key.table != table) continue;
        std::string line = std::string(key.name) + ": FOREIGN KEY (" + joined(key.columns) +
                           ") REFERENCES " + key.references + "(" + joined(key.referencedColumns) +
                           ")";
        if (*key.onUpdate) line += std::string(" ON UPDATE ") + key.onUpdate;
        if (*key.onDelete) line += std::string(" ON DELETE ") + key.onDelete;
        out.push_back(line);
    }
    if (table == "recibo") out.push_back("check_tipofacturado: CHECK");
    return sorted(out);
}

std::vector<std::string> installedConstraints(const std::string& table) {
    std::vector<std::string> out;
    for (auto line : constraintsOf(CorsalInstalled::db(), table)) {
        const auto check = line.find(": CHECK ");
        if (check != std::string::npos) line.erase(check + 7);
        out.push_back(line);
    }
    return sorted(out);
}

std::string indexLine(const std::string& name, const std::string& table, bool unique,
                      const std::vector<std::string>& columns) {
    return std::string("CREATE ") + (unique ? "UNIQUE " : "") + "INDEX " + name + " ON public." +
           table + " USING btree (" + joined(columns) + ")";
}

std::vector<std::string> expectedIndexes(const std::string& table) {
    std::vector<std::string> out;
    for (const auto& key : primaryKeys()) {
        if (key.table == table) out.push_back(indexLine(key.name, table, true, key.columns));
    }
    for (const auto& index : indexes()) {
        if (index.table == table) {
            out.push_back(indexLine(index.name, table, index.unique, index.columns));
        }
    }
    return sorted(out);
}

TEST_F(CorsalInstalled, HoldsExactlyTheExpectedTablesAndViews) {
    EXPECT_EQ(databaseOwner(db(), "Corsal"), "Tarvo");

    std::vector<std::string> names;
    for (const auto& table : tables()) names.push_back(table.name);
    EXPECT_EQ(names.size(), 41u);
    EXPECT_EQ(tablesOf(db()), sorted(names));
    EXPECT_EQ(viewsOf(db()), views());

    // Nothing beyond tables, views, keys and indexes: no sequences, functions, triggers
    // or granted privileges.
    EXPECT_EQ(count("select count(*) from pg_class where relnamespace = 'public'::regnamespace "
                    "and relkind not in ('r', 'v', 'i')"),
              0);
    EXPECT_EQ(count("select count(*) from pg_proc where pronamespace = 'public'::regnamespace"), 0);
    EXPECT_EQ(count("select count(*) from pg_trigger t join pg_class c on c.oid = t.tgrelid "
                    "where c.relnamespace = 'public'::regnamespace and not t.tgisinternal"),
              0);
    EXPECT_EQ(count("select count(*) from pg_class where relnamespace = 'public'::regnamespace "
                    "and relacl is not null"),
              0);
}

TEST_F(CorsalInstalled, EveryTableHasItsColumnsInOrderAndItsOwner) {
    for (const auto& table : tables()) {
        SCOPED_TRACE("table " + table.name);
        EXPECT_EQ(ownerOf(db(), table.name), table.owner);
        std::vector<Column> expected;
        for (const auto& c : table.columns) {
            expected.push_back({c.name, c.type, c.notNull,
                                c.deflt ? std::optional<std::string>(c.deflt) : std::nullopt});
        }
        EXPECT_EQ(columnsOf(db(), table.name), expected);
    }
}

TEST_F(CorsalInstalled, EveryTableHasItsKeysAndIndexes) {
    std::size_t constraintCount = 0;
    std::size_t indexCount = 0;
    for (const auto& table : tables()) {
        SCOPED_TRACE("table " + table.name);
        const auto constraints = expectedConstraints(table.name);
        const auto tableIndexes = expectedIndexes(table.name);
        EXPECT_EQ(installedConstraints(table.name), constraints);
        EXPECT_EQ(sorted(indexesOf(db(), table.name)), tableIndexes);
        constraintCount += constraints.size();
        indexCount += tableIndexes.size();
    }
    // The expectation tables themselves: 38 primary keys (one inline), 27 foreign keys
    // and the check; 38 key indexes and 27 others.
    EXPECT_EQ(constraintCount, 38u + 27u + 1u);
    EXPECT_EQ(indexCount, 38u + 27u);
}

TEST_F(CorsalInstalled, ViewsBelongToTarvoAndHaveTheirColumns) {
    for (const auto& view : views()) EXPECT_EQ(ownerOf(db(), view), "Tarvo") << view;
    EXPECT_EQ(columnsOf(db(), "contratosmetrados"),
              (std::vector<Column>{{"contrato", "integer", false, std::nullopt}}));
    EXPECT_EQ(columnsOf(db(), "contratosmetradosnorotos"),
              (std::vector<Column>{{"contrato", "integer", false, std::nullopt}}));
    EXPECT_EQ(columnsOf(db(), "qmesano"),
              (std::vector<Column>{{"idmesano", "smallint", false, std::nullopt},
                                   {"mesano", "text", false, std::nullopt}}));
}

using Rows = std::vector<Row>;

TEST_F(CorsalInstalled, SeedsTheReferenceRows) {
    EXPECT_EQ(queryRows(db(), "select idmes::text, mes from meses order by meses.idmes"),
              (Rows{{"1", "Enero"},
                    {"2", "Febrero"},
                    {"3", "Marzo"},
                    {"4", "Abril"},
                    {"5", "Mayo"},
                    {"6", "Junio"},
                    {"7", "Julio"},
                    {"8", "Agosto"},
                    {"9", "Septiembre"},
                    {"10", "Octubre"},
                    {"11", "Noviembre"},
                    {"12", "Diciembre"}}));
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
        EXPECT_EQ(count("select count(*) from " + table.name), 0) << table.name;
    }
    for (const auto& view : views()) {
        EXPECT_EQ(count("select count(*) from " + view), 0) << view;
    }
}

}  // namespace
}  // namespace crearbd::test::corsal
