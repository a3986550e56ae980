// The Exportar database as its schema script installs it: the catalog compared with the
// expected tables, then the rules that the keys enforce on the data.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/schema_expectations.h"
#include "support/shared_shapes.h"

namespace crearbd::test {
namespace {

// Expected shape of the ten tables. ex_consumo_estado and ex_tipometro are expected to be owned by
// kSuperuser, and the rest take the default owner of TableShape. Only seven tables get a primary
// key; ex_contrato, ex_metro and ex_consumo_estado have none. Four tables reference
// ex_idoficinames by idoficina alone with the two CASCADE actions, and no extra index is listed.
const std::vector<TableShape> kExportar = withKeys(
    {
        {.name = "ex_consumo_estado", .columns = consumptionStateShape(), .owner = kSuperuser},
        {.name = "ex_tipometro", .columns = meterTypeShape(), .owner = kSuperuser},
        {"ex_contrato", officeContractShape()},
        {"ex_metro", officeMeterShape()},
        {"ex_cuenta_pagoanticipado",
         concatenated({
             officeMonthKey(),
             {required("descontado", "numeric", "0"), required("saldo", "numeric", "0")},
         })},
        {"ex_cuentasxcobrar", concatenated({
                                  officeMonthKey(),
                                  receivableFigures(),
                              })},
        {"ex_foliar",
         {
             required("idoficina", "smallint", "0"),
             required("idmesano", "integer", "0"),
             required("idruta", "smallint", "0"),
             required("consecutivo", "integer", "0"),
             required("contrato", "integer", "0"),
             nullable("nucleo", "character varying(5)"),
             required("nombre", "character varying(35)"),
             required("direccion", "character varying(30)"),
             required("npersonas", "smallint"),
             nullable("lecturaactual", "integer"),
             nullable("lecturaanterior", "integer"),
             nullable("consumo", "numeric"),
             required("importeacu", "numeric", "0"),
             required("importealc", "numeric", "0"),
             nullable("folio", "character varying(8)"),
         }},
        {"ex_folios",
         {
             required("idruta", "smallint", "0"),
             nullable("folioini", "character varying(8)"),
             nullable("foliofin", "character varying(8)"),
             required("cantcont", "integer", "0"),
             required("imptotal", "numeric", "0"),
             required("cantacu", "integer", "0"),
             required("importeacu", "numeric", "0"),
             required("cantalc", "integer", "0"),
             required("importealc", "numeric", "0"),
         }},
        {"ex_idoficinames",
         {
             required("idoficina", "smallint"),
             required("idmesano", "smallint"),
         }},
        {"ex_oficinames", concatenated({
                              {
                                  required("idoficina", "smallint", "0"),
                                  required("idruta", "smallint", "0"),
                                  required("idmesano", "integer", "0"),
                              },
                              salesFigures(Importealc::Nullable),
                              {
                                  required("contacures", "integer", "0"),
                                  required("npersacures", "integer", "0"),
                              },
                          })},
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

// A named char array with static storage, so its address can serve as the template argument of
// InstalledSuite.
constexpr char kExportarDatabase[] = "Exportar";
class ExportarSchema : public InstalledSuite<kExportarDatabase> {};

TEST_F(ExportarSchema, InstallsExactlyItsTablesKeysAndOwners) {
    // installedExactly compares the catalog of Exportar with kExportar: tables, keys and owners.
    EXPECT_TRUE(installedExactly(db(), "Exportar", kExportar));
    // A fresh install holds no rows.
    for (const auto& table : kExportar) EXPECT_EQ(rowCount(db(), table.name), 0) << table.name;
}

// The four tables whose rows belong to an office of ex_idoficinames, each with an insert
// of one row for an office (%o) and a number (%n) that tells rows of the office apart.
struct OfficeChild {
    std::string table;
    // The column list, matched value for value by values.
    std::string columns;
    // The value list with the markers %o and %n, filled in by insertFor.
    std::string values;
};

// %n goes into a column of each table's primary key (idruta, or contrato for ex_foliar, whose key
// is idoficina and contrato), so two rows of one office with different numbers do not clash.
const std::vector<OfficeChild> kOfficeChildren = {
    {"ex_cuenta_pagoanticipado", "idoficina, idruta, idmesano, saldo", "%o, %n, 301, 5.25"},
    {"ex_cuentasxcobrar", "idoficina, idruta, idmesano, total", "%o, %n, 301, 10"},
    {"ex_foliar", "idoficina, contrato, nombre, direccion, npersonas",
     "%o, %n, 'Nombre', 'Calle 1', 3"},
    {"ex_oficinames", "idoficina, idruta, idmesano, cont", "%o, %n, 301, 4"},
};

std::string replaced(std::string text, const std::string& marker, const std::string& value) {
    // The search resumes after the inserted value, so a value that itself holds the marker is not
    // replaced again. Example: replaced("%o, %n", "%o", "12") gives "12, %n".
    for (auto at = text.find(marker); at != std::string::npos; at = text.find(marker, at)) {
        text.replace(at, marker.size(), value);
        at += value.size();
    }
    return text;
}

std::string insertFor(const OfficeChild& child, int office, int number) {
    // Example: the ex_cuentasxcobrar entry with office 2 and number 1 gives "insert into
    // ex_cuentasxcobrar (idoficina, idruta, idmesano, total) values (2, 1, 301, 10)".
    return "insert into " + child.table + " (" + child.columns + ") values (" +
           replaced(replaced(child.values, "%o", std::to_string(office)), "%n",
                    std::to_string(number)) +
           ")";
}

class ExportarData : public ExportarSchema {
  protected:
    // Each data test starts from empty tables.
    void SetUp() override { emptyAllTables(db()); }
};

TEST_F(ExportarData, RowsOfAnOfficeWithoutItsMonthAreRefused) {
    // Only office 1 exists in ex_idoficinames.
    db().execute("insert into ex_idoficinames values (1, 301)");
    for (const auto& child : kOfficeChildren) {
        SCOPED_TRACE(child.table);
        // Office 2 has no parent row, so the foreign key refuses it with 23503.
        EXPECT_TRUE(refused(db(), insertFor(child, 2, 1), "23503"));
        // Accepting the same row for office 1 shows that the refusal came from the missing parent,
        // not from the row itself.
        EXPECT_NO_THROW(db().execute(insertFor(child, 1, 1)));
    }
}

TEST_F(ExportarData, AnOfficeMonthCarriesItsRowsAlongOnDeleteAndUpdate) {
    db().execute("insert into ex_idoficinames values (1, 301)");
    db().execute("insert into ex_idoficinames values (2, 301)");
    // Each child gets office 1 with numbers 1 and 2 and office 2 with number 1: three rows that
    // differ in their primary key.
    for (const auto& child : kOfficeChildren) {
        db().execute(insertFor(child, 1, 1));
        db().execute(insertFor(child, 1, 2));
        // Office 2 gets one row, so the counts after the delete and the update read 1 for the
        // surviving office.
        db().execute(insertFor(child, 2, 1));
    }
    // Tables that stand alone, with rows of office 1 too.
    db().execute("insert into ex_consumo_estado (idoficina, idruta) values (1, 1)");
    db().execute("insert into ex_tipometro (idtipometro) values (1)");
    db().execute(
        "insert into ex_contrato (idoficina, contrato, nombre, direccion, npersonas, servacu, "
        "servalc) values (1, 10, 'N', 'D', 2, 'S', 'N')");
    db().execute(
        "insert into ex_metro (idoficina, idmetro, idmesanoini, contrato, idtipometro) "
        "values (1, 1, 301, 10, 1)");
    // ex_folios needs only idruta; its other columns default or take null.
    db().execute("insert into ex_folios (idruta) values (1)");

    // This cascades to the two office-1 rows of each child, while the five standalone tables have
    // no foreign key to ex_idoficinames and keep their row.
    db().execute("delete from ex_idoficinames where idoficina = 1");
    for (const auto& child : kOfficeChildren) {
        SCOPED_TRACE(child.table);
        // rowCount is given the table name followed by a where clause, so only the rows of that
        // office are counted.
        EXPECT_EQ(rowCount(db(), child.table + " where idoficina = 1"), 0);
        EXPECT_EQ(rowCount(db(), child.table + " where idoficina = 2"), 1);
    }
    for (const char* table :
         {"ex_consumo_estado", "ex_tipometro", "ex_contrato", "ex_metro", "ex_folios"}) {
        // Each standalone table still holds the one row inserted above.
        EXPECT_EQ(rowCount(db(), table), 1) << table;
    }

    // Changing the parent key carries the office-2 row of each child to office 5.
    db().execute("update ex_idoficinames set idoficina = 5 where idoficina = 2");
    for (const auto& child : kOfficeChildren) {
        SCOPED_TRACE(child.table);
        EXPECT_EQ(rowCount(db(), child.table + " where idoficina = 2"), 0);
        // No child row keeps office 2.
        EXPECT_EQ(rowCount(db(), child.table + " where idoficina = 5"), 1);
    }
}

TEST_F(ExportarData, KeysRefuseSecondRowsAndKeylessTablesTakeCopies) {
    // One case per table rule: the first insert must succeed, and the second is either refused
    // with state or accepted.
    struct Case {
        const char* first;
        const char* second;
        const char* state;  // of the second insert; "" when it is accepted
    };
    // Cases run in order on the same data. ex_idoficinames keys on idoficina alone, ex_folios on
    // idruta, ex_tipometro on idtipometro and ex_foliar on idoficina and contrato, so second rows
    // that differ only outside those columns clash. The three tables without a primary key take an
    // identical copy.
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
        // A failing first insert throws out of the test rather than being checked.
        db().execute(c.first);
        // A nonempty state selects the refusal check.
        if (*c.state) {
            EXPECT_TRUE(refused(db(), c.second, c.state));
        } else {
            // An empty state means the copy must be accepted.
            EXPECT_NO_THROW(db().execute(c.second));
        }
    }
    // Both copies stayed in each table without a key.
    EXPECT_EQ(rowCount(db(), "ex_contrato"), 2);
    EXPECT_EQ(rowCount(db(), "ex_metro"), 2);
    EXPECT_EQ(rowCount(db(), "ex_consumo_estado"), 2);
}

TEST_F(ExportarData, DefaultsFillOmittedColumns) {
    // Only idoficina and idruta are given; the rest come from defaults.
    db().execute("insert into ex_consumo_estado (idoficina, idruta) values (1, 2)");
    // idmesano defaults to 1 and the counters to 0.
    EXPECT_EQ(queryRows(db(),
                        "select idmesano, consumo, noconsumo, unalectura, total, rotos "
                        "from ex_consumo_estado"),
              (std::vector<Row>{{"1", "0", "0", "0", "0", "0"}}));

    db().execute(
        "insert into ex_contrato (idoficina, contrato, nombre, direccion, npersonas, servacu, "
        "servalc) values (1, 10, 'N', 'D', 2, 'S', 'N')");
    // cerrado is cast to text so that the boolean is compared in its PostgreSQL text form.
    EXPECT_EQ(queryRows(db(), "select tipofacturado, consecutivo, cerrado::text from ex_contrato"),
              (std::vector<Row>{{"0", "0", "false"}}));
}

TEST_F(ExportarData, OnlyImportealcOfOficinamesTakesANull) {
    // Office 1 must exist, as ex_oficinames references it.
    db().execute("insert into ex_idoficinames values (1, 301)");
    EXPECT_NO_THROW(
        db().execute("insert into ex_oficinames (idoficina, idruta, idmesano, importealc) "
                     "values (1, 1, 301, null)"));
    // queryValue yields nullopt for the null.
    EXPECT_EQ(queryValue(db(), "select importealc from ex_oficinames"), std::nullopt);
    for (const char* column : {"cont", "importeacu_met_roto", "importealc_par", "npersacures"}) {
        // Route 2 keeps the key apart from the accepted route 1 row; each listed column is NOT
        // NULL, so a null there is refused with 23502.
        EXPECT_TRUE(refused(db(),
                            std::string("insert into ex_oficinames (idoficina, idruta, "
                                        "idmesano, ") +
                                column + ") values (1, 2, 301, null)",
                            "23502"))
            << column;
    }
}

}  // namespace
}  // namespace crearbd::test
