// The Exportar database as its schema script installs it: the catalog compared with the
// expected tables, then the rules that the keys enforce on the data.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/schema_expectations.h"

namespace crearbd::test {
namespace {

const auto none = std::nullopt;

const std::vector<TableShape> kExportar = withKeys(
    {
        {.name = "ex_consumo_estado",
         .columns =
             {
                 {"idoficina", "smallint", true, none},
                 {"idmesano", "smallint", true, "1"},
                 {"idruta", "smallint", true, none},
                 {"consumo", "integer", false, "0"},
                 {"noconsumo", "integer", false, "0"},
                 {"unalectura", "integer", false, "0"},
                 {"total", "integer", false, "0"},
                 {"rotos", "integer", false, "0"},
             },
         .owner = kSuperuser},
        {.name = "ex_tipometro",
         .columns =
             {
                 {"idtipometro", "smallint", true, none},
                 {"modelo", "character varying(20)", false, none},
                 {"diametro", "smallint", true, "0"},
                 {"digitosenteros", "smallint", true, "0"},
                 {"mesesvidautil", "smallint", true, "0"},
             },
         .owner = kSuperuser},
        {"ex_contrato",
         {
             {"idoficina", "smallint", true, none},
             {"idruta", "smallint", false, none},
             {"consecutivo", "integer", true, "0"},
             {"contrato", "integer", true, none},
             {"nucleo", "character varying(5)", false, none},
             {"nombre", "character varying(35)", true, none},
             {"direccion", "character varying(30)", true, none},
             {"npersonas", "smallint", true, none},
             {"servacu", "character varying(1)", true, none},
             {"servalc", "character varying(1)", true, none},
             {"tipofacturado", "character varying(1)", true, "0"},
             {"cerrado", "boolean", false, "false"},
             {"servacu1", "character varying(1)", false, none},
             {"servalc1", "character varying(1)", false, none},
         }},
        {"ex_metro",
         {
             {"idoficina", "smallint", true, none},
             {"idmetro", "integer", true, none},
             {"idmesanoini", "smallint", true, none},
             {"contrato", "integer", true, none},
             {"idtipometro", "smallint", true, none},
             {"numeroserie", "character varying(15)", false, none},
             {"fechainst", "date", false, none},
             {"idmesanofin", "smallint", true, "0"},
             {"lecturaactual", "integer", false, none},
             {"lecturaanterior", "integer", false, none},
             {"consumo", "numeric", true, "0"},
             {"npersonasanterior", "smallint", true, "0"},
             {"importe", "numeric", true, "0"},
             {"roto", "boolean", false, "false"},
             {"mesesroto", "smallint", true, "0"},
             {"causa", "character varying(30)", false, none},
         }},
        {"ex_cuenta_pagoanticipado",
         {
             {"idoficina", "smallint", true, "0"},
             {"idruta", "smallint", true, "0"},
             {"idmesano", "integer", true, "0"},
             {"descontado", "numeric", true, "0"},
             {"saldo", "numeric", true, "0"},
         }},
        {"ex_cuentasxcobrar",
         {
             {"idoficina", "smallint", true, "0"},
             {"idruta", "smallint", true, "0"},
             {"idmesano", "integer", true, "0"},
             {"total", "numeric", true, "0"},
             {"hasta30", "numeric", true, "0"},
             {"hasta60", "numeric", true, "0"},
             {"hasta90", "numeric", true, "0"},
             {"hasta120", "numeric", true, "0"},
             {"mas120", "numeric", true, "0"},
             {"conttotal", "integer", true, "0"},
             {"conthasta30", "integer", true, "0"},
             {"conthasta60", "integer", true, "0"},
             {"conthasta90", "integer", true, "0"},
             {"conthasta120", "integer", true, "0"},
             {"contmas120", "integer", true, "0"},
         }},
        {"ex_foliar",
         {
             {"idoficina", "smallint", true, "0"},
             {"idmesano", "integer", true, "0"},
             {"idruta", "smallint", true, "0"},
             {"consecutivo", "integer", true, "0"},
             {"contrato", "integer", true, "0"},
             {"nucleo", "character varying(5)", false, none},
             {"nombre", "character varying(35)", true, none},
             {"direccion", "character varying(30)", true, none},
             {"npersonas", "smallint", true, none},
             {"lecturaactual", "integer", false, none},
             {"lecturaanterior", "integer", false, none},
             {"consumo", "numeric", false, none},
             {"importeacu", "numeric", true, "0"},
             {"importealc", "numeric", true, "0"},
             {"folio", "character varying(8)", false, none},
         }},
        {"ex_folios",
         {
             {"idruta", "smallint", true, "0"},
             {"folioini", "character varying(8)", false, none},
             {"foliofin", "character varying(8)", false, none},
             {"cantcont", "integer", true, "0"},
             {"imptotal", "numeric", true, "0"},
             {"cantacu", "integer", true, "0"},
             {"importeacu", "numeric", true, "0"},
             {"cantalc", "integer", true, "0"},
             {"importealc", "numeric", true, "0"},
         }},
        {"ex_idoficinames",
         {
             {"idoficina", "smallint", true, none},
             {"idmesano", "smallint", true, none},
         }},
        {"ex_oficinames",
         {
             {"idoficina", "smallint", true, "0"},
             {"idruta", "smallint", true, "0"},
             {"idmesano", "integer", true, "0"},
             {"cont", "integer", true, "0"},
             {"npers", "integer", true, "0"},
             {"contacu_nomet", "integer", true, "0"},
             {"npersacu_nomet", "integer", true, "0"},
             {"importeacu_nomet", "numeric", true, "0"},
             {"contacu_nomet_par", "integer", true, "0"},
             {"npersacu_nomet_par", "integer", true, "0"},
             {"importeacu_nomet_par", "numeric", true, "0"},
             {"contacu_met", "integer", true, "0"},
             {"npersacu_met", "integer", true, "0"},
             {"consumoacu_met", "numeric", true, "0"},
             {"importeacu_met", "numeric", true, "0"},
             {"contacu_met_par", "integer", true, "0"},
             {"npersacu_met_par", "integer", true, "0"},
             {"consumoacu_met_par", "numeric", true, "0"},
             {"importeacu_met_par", "numeric", true, "0"},
             {"contacu_met_roto", "integer", true, "0"},
             {"npersacu_met_roto", "integer", true, "0"},
             {"consumoacu_met_roto", "numeric", true, "0"},
             {"importeacu_met_roto", "numeric", true, "0"},
             {"contalc", "integer", true, "0"},
             {"npersalc", "integer", true, "0"},
             {"importealc", "numeric", false, "0"},
             {"contalc_par", "integer", true, "0"},
             {"npersalc_par", "integer", true, "0"},
             {"importealc_par", "numeric", true, "0"},
             {"contacures", "integer", true, "0"},
             {"npersacures", "integer", true, "0"},
         }},
    },
    {
        {"ex_tipometro", "ex_tipometro_pkey", {"idtipometro"}},
        {"ex_cuenta_pagoanticipado",
         "ex_cuenta_pagoanticipado_pkey",
         {"idoficina", "idruta", "idmesano"}},
        {"ex_cuentasxcobrar", "ex_cuentasxcobrar_pkey", {"idoficina", "idruta", "idmesano"}},
        {"ex_foliar", "ex_foliar_pkey", {"idoficina", "contrato"}},
        {"ex_folios", "ex_folios_pkey", {"idruta"}},
        {"ex_idoficinames", "ex_idoficinames_pkey", {"idoficina"}},
        {"ex_oficinames", "ex_oficinames_pkey", {"idoficina", "idruta", "idmesano"}},
    },
    {
        {"ex_cuenta_pagoanticipado",
         "ex_cuenta_pagoanticipado_idoficina_fkey",
         {"idoficina"},
         "ex_idoficinames",
         {"idoficina"},
         "CASCADE",
         "CASCADE"},
        {"ex_cuentasxcobrar",
         "ex_cuentasxcobrar_idoficina_fkey",
         {"idoficina"},
         "ex_idoficinames",
         {"idoficina"},
         "CASCADE",
         "CASCADE"},
        {"ex_foliar",
         "ex_foliar_idoficina_fkey",
         {"idoficina"},
         "ex_idoficinames",
         {"idoficina"},
         "CASCADE",
         "CASCADE"},
        {"ex_oficinames",
         "ex_oficinames_idoficina_fkey",
         {"idoficina"},
         "ex_idoficinames",
         {"idoficina"},
         "CASCADE",
         "CASCADE"},
    });

class ExportarSchema : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { recreateDatabase("Exportar"); }
    void SetUp() override { db_ = connectSuperuser("Exportar"); }

    std::unique_ptr<platform::OdbcConnection> db_;
};

TEST_F(ExportarSchema, InstallsExactlyItsTablesKeysAndOwners) {
    EXPECT_EQ(databaseOwner(*db_, "Exportar"), "Tarvo");
    EXPECT_TRUE(sameTables(*db_, kExportar));
    EXPECT_TRUE(viewsOf(*db_).empty());
    EXPECT_EQ(otherObjects(*db_), std::vector<std::string>{});
    for (const auto& table : kExportar) EXPECT_EQ(rowCount(*db_, table.name), 0) << table.name;
}

// The four tables whose rows belong to an office of ex_idoficinames, each with an insert
// of one row for an office (%o) and a number (%n) that tells rows of the office apart.
struct OfficeChild {
    std::string table;
    std::string columns;
    std::string values;
};

const std::vector<OfficeChild> kOfficeChildren = {
    {"ex_cuenta_pagoanticipado", "idoficina, idruta, idmesano, saldo", "%o, %n, 301, 5.25"},
    {"ex_cuentasxcobrar", "idoficina, idruta, idmesano, total", "%o, %n, 301, 10"},
    {"ex_foliar", "idoficina, contrato, nombre, direccion, npersonas",
     "%o, %n, 'Nombre', 'Calle 1', 3"},
    {"ex_oficinames", "idoficina, idruta, idmesano, cont", "%o, %n, 301, 4"},
};

std::string replaced(std::string text, const std::string& marker, const std::string& value) {
    for (auto at = text.find(marker); at != std::string::npos; at = text.find(marker, at)) {
        text.replace(at, marker.size(), value);
        at += value.size();
    }
    return text;
}

std::string insertFor(const OfficeChild& child, int office, int number) {
    return "insert into " + child.table + " (" + child.columns + ") values (" +
           replaced(replaced(child.values, "%o", std::to_string(office)), "%n",
                    std::to_string(number)) +
           ")";
}

class ExportarData : public ExportarSchema {
  protected:
    void SetUp() override {
        ExportarSchema::SetUp();
        emptyAllTables(*db_);
    }
};

TEST_F(ExportarData, RowsOfAnOfficeWithoutItsMonthAreRefused) {
    db_->execute("insert into ex_idoficinames values (1, 301)");
    for (const auto& child : kOfficeChildren) {
        SCOPED_TRACE(child.table);
        EXPECT_TRUE(refused(*db_, insertFor(child, 2, 1), "23503"));
        EXPECT_NO_THROW(db_->execute(insertFor(child, 1, 1)));
    }
}

TEST_F(ExportarData, AnOfficeMonthCarriesItsRowsAlongOnDeleteAndUpdate) {
    db_->execute("insert into ex_idoficinames values (1, 301)");
    db_->execute("insert into ex_idoficinames values (2, 301)");
    for (const auto& child : kOfficeChildren) {
        db_->execute(insertFor(child, 1, 1));
        db_->execute(insertFor(child, 1, 2));
        db_->execute(insertFor(child, 2, 1));
    }
    // Tables that stand alone, with rows of office 1 too.
    db_->execute("insert into ex_consumo_estado (idoficina, idruta) values (1, 1)");
    db_->execute("insert into ex_tipometro (idtipometro) values (1)");
    db_->execute(
        "insert into ex_contrato (idoficina, contrato, nombre, direccion, npersonas, servacu, "
        "servalc) values (1, 10, 'N', 'D', 2, 'S', 'N')");
    db_->execute(
        "insert into ex_metro (idoficina, idmetro, idmesanoini, contrato, idtipometro) "
        "values (1, 1, 301, 10, 1)");
    db_->execute("insert into ex_folios (idruta) values (1)");

    db_->execute("delete from ex_idoficinames where idoficina = 1");
    for (const auto& child : kOfficeChildren) {
        SCOPED_TRACE(child.table);
        EXPECT_EQ(rowCount(*db_, child.table + " where idoficina = 1"), 0);
        EXPECT_EQ(rowCount(*db_, child.table + " where idoficina = 2"), 1);
    }
    for (const char* table :
         {"ex_consumo_estado", "ex_tipometro", "ex_contrato", "ex_metro", "ex_folios"}) {
        EXPECT_EQ(rowCount(*db_, table), 1) << table;
    }

    db_->execute("update ex_idoficinames set idoficina = 5 where idoficina = 2");
    for (const auto& child : kOfficeChildren) {
        SCOPED_TRACE(child.table);
        EXPECT_EQ(rowCount(*db_, child.table + " where idoficina = 2"), 0);
        EXPECT_EQ(rowCount(*db_, child.table + " where idoficina = 5"), 1);
    }
}

TEST_F(ExportarData, KeysRefuseSecondRowsAndKeylessTablesTakeCopies) {
    struct Case {
        const char* first;
        const char* second;
        const char* state;  // of the second insert; "" when it is accepted
    };
    const Case cases[] = {
        // One month per office.
        {"insert into ex_idoficinames values (1, 301)",
         "insert into ex_idoficinames values (1, 302)", "23505"},
        // One row per route, whatever the rest.
        {"insert into ex_folios (idruta, folioini) values (3, 'A0000001')",
         "insert into ex_folios (idruta, folioini, cantcont, importealc) values (3, 'B', 9, 1.5)",
         "23505"},
        {"insert into ex_tipometro (idtipometro, modelo) values (4, 'X')",
         "insert into ex_tipometro (idtipometro, modelo) values (4, 'Y')", "23505"},
        // One row per office and contract, the month aside.
        {"insert into ex_foliar (idoficina, idmesano, contrato, nombre, direccion, npersonas) "
         "values (1, 301, 7, 'N', 'D', 1)",
         "insert into ex_foliar (idoficina, idmesano, contrato, nombre, direccion, npersonas) "
         "values (1, 302, 7, 'N', 'D', 1)",
         "23505"},
        {"insert into ex_contrato (idoficina, contrato, nombre, direccion, npersonas, servacu, "
         "servalc) values (1, 10, 'N', 'D', 2, 'S', 'N')",
         "insert into ex_contrato (idoficina, contrato, nombre, direccion, npersonas, servacu, "
         "servalc) values (1, 10, 'N', 'D', 2, 'S', 'N')",
         ""},
        {"insert into ex_metro (idoficina, idmetro, idmesanoini, contrato, idtipometro) "
         "values (1, 1, 301, 10, 1)",
         "insert into ex_metro (idoficina, idmetro, idmesanoini, contrato, idtipometro) "
         "values (1, 1, 301, 10, 1)",
         ""},
        {"insert into ex_consumo_estado (idoficina, idruta) values (1, 1)",
         "insert into ex_consumo_estado (idoficina, idruta) values (1, 1)", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.second);
        db_->execute(c.first);
        if (*c.state) {
            EXPECT_TRUE(refused(*db_, c.second, c.state));
        } else {
            EXPECT_NO_THROW(db_->execute(c.second));
        }
    }
    EXPECT_EQ(rowCount(*db_, "ex_contrato"), 2);
    EXPECT_EQ(rowCount(*db_, "ex_metro"), 2);
    EXPECT_EQ(rowCount(*db_, "ex_consumo_estado"), 2);
}

TEST_F(ExportarData, DefaultsFillOmittedColumns) {
    db_->execute("insert into ex_consumo_estado (idoficina, idruta) values (1, 2)");
    EXPECT_EQ(queryRows(*db_,
                        "select idmesano, consumo, noconsumo, unalectura, total, rotos "
                        "from ex_consumo_estado"),
              (std::vector<Row>{{"1", "0", "0", "0", "0", "0"}}));

    db_->execute(
        "insert into ex_contrato (idoficina, contrato, nombre, direccion, npersonas, servacu, "
        "servalc) values (1, 10, 'N', 'D', 2, 'S', 'N')");
    EXPECT_EQ(queryRows(*db_, "select tipofacturado, consecutivo, cerrado::text from ex_contrato"),
              (std::vector<Row>{{"0", "0", "false"}}));
}

TEST_F(ExportarData, OnlyImportealcOfOficinamesTakesANull) {
    db_->execute("insert into ex_idoficinames values (1, 301)");
    EXPECT_NO_THROW(
        db_->execute("insert into ex_oficinames (idoficina, idruta, idmesano, importealc) "
                     "values (1, 1, 301, null)"));
    EXPECT_EQ(queryValue(*db_, "select importealc from ex_oficinames"), std::nullopt);
    for (const char* column : {"cont", "importeacu_met_roto", "importealc_par", "npersacures"}) {
        EXPECT_TRUE(refused(*db_,
                            std::string("insert into ex_oficinames (idoficina, idruta, "
                                        "idmesano, ") +
                                column + ") values (1, 2, 301, null)",
                            "23502"))
            << column;
    }
}

}  // namespace
}  // namespace crearbd::test
