// The Ex_brena database as its schema script installs it: the catalog compared with the
// expected tables, then the rules that the keys enforce on the data.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/schema_expectations.h"
#include "support/shared_shapes.h"

namespace crearbd::test {
namespace {

// Expected shape of the three tables. ex_empresamesano lists company-months, and both children key
// on the same three columns (ex_cuentasxcobrar adds idueb). Both reference ex_empresamesano with
// the two CASCADE actions that the cascade test below exercises, each with an index named fki_ on
// the referencing columns. The third argument of required is the column's default, and nullable
// columns have none.
const std::vector<TableShape> kExBrena = withKeys(
    {
        {"ex_cuentasxcobrar", concatenated({
                                  {
                                      required("idempresa", "smallint", "0"),
                                      required("idueb", "smallint", "0"),
                                      nullable("ueb", "character varying(25)"),
                                      required("idmes", "smallint", "0"),
                                      required("ano", "character varying(4)"),
                                  },
                                  receivableFigures(),
                              })},
        {"ex_empresamesano",
         {
             required("idempresa", "smallint", "0"),
             required("idmes", "smallint", "0"),
             required("ano", "character varying(4)"),
         }},
        {"ex_ventas", concatenated({
                          {
                              required("idempresa", "smallint", "0"),
                              required("idmes", "smallint", "0"),
                              required("ano", "character varying(4)"),
                          },
                          salesFigures(Importealc::Nullable),
                      })},
    },
    {
        {"ex_cuentasxcobrar", "ex_cuentasxcobrar_pkey", {"idempresa", "idueb", "idmes", "ano"}},
        {"ex_empresamesano", "ex_empresamesano_pkey", {"idempresa", "idmes", "ano"}},
        {"ex_ventas", "ex_ventas_pkey", {"idempresa", "idmes", "ano"}},
    },
    {
        {"ex_cuentasxcobrar",
         "ex_empresamesano_fk",
         {"idempresa", "idmes", "ano"},
         "ex_empresamesano",
         {"idempresa", "idmes", "ano"},
         "CASCADE",
         "CASCADE"},
        {"ex_ventas",
         "ex_empresamesano_fk1",
         {"idempresa", "idmes", "ano"},
         "ex_empresamesano",
         {"idempresa", "idmes", "ano"},
         "CASCADE",
         "CASCADE"},
    },
    {
        {"fki_ex_empresamesano_fk", "ex_cuentasxcobrar", false, {"idempresa", "idmes", "ano"}},
        {"fki_ex_empresamesano_fk1", "ex_ventas", false, {"idempresa", "idmes", "ano"}},
    });

// A named char array with static storage, so its address can serve as the template argument of
// InstalledSuite.
constexpr char kExBrenaDatabase[] = "Ex_brena";
class ExBrenaSchema : public InstalledSuite<kExBrenaDatabase> {};

TEST_F(ExBrenaSchema, InstallsExactlyItsTablesKeysIndexesAndOwners) {
    EXPECT_TRUE(installedExactly(db(), "Ex_brena", kExBrena));
    // A fresh install holds no rows in any table.
    for (const auto& table : kExBrena) EXPECT_EQ(rowCount(db(), table.name), 0) << table.name;
}

class ExBrenaData : public ExBrenaSchema {
  protected:
    // Every data test starts from empty tables, whatever earlier tests left.
    void SetUp() override { emptyAllTables(db()); }

    // One row of each child table for a company-month ("1, 3, '2024'"), the unit given.
    void insertChildren(const std::string& key, int unit) {
        // The key supplies idempresa, idmes and ano, and unit goes into idueb.
        db().execute(
            "insert into ex_cuentasxcobrar (idempresa, idmes, ano, idueb, total) values (" + key +
            ", " + std::to_string(unit) + ", 12.5)");
        // The ex_ventas key has no unit column, so it takes only one row per company-month, and a
        // second insert for unit 2 would be refused with 23505. Example: insertChildren("1, 3,
        // '2024'", 2) adds just a receivable row with idueb 2.
        if (unit == 1) {
            db().execute("insert into ex_ventas (idempresa, idmes, ano, cont) values (" + key +
                         ", 8)");
        }
    }
};

TEST_F(ExBrenaData, RowsOfACompanyMonthNotListedAreRefused) {
    // Only company-month (1, 3, '2024') exists, so each key below differs from it in exactly one
    // column.
    db().execute("insert into ex_empresamesano values (1, 3, '2024')");
    // Each of the three columns wrong in turn.
    for (const char* key : {"2, 3, '2024'", "1, 4, '2024'", "1, 3, '2023'"}) {
        SCOPED_TRACE(key);
        // 23503 is the foreign key violation, raised because no parent row carries that key.
        EXPECT_TRUE(refused(db(),
                            std::string("insert into ex_cuentasxcobrar (idempresa, idmes, "
                                        "ano) values (") +
                                key + ")",
                            "23503"));
        EXPECT_TRUE(refused(db(),
                            std::string("insert into ex_ventas (idempresa, idmes, ano) "
                                        "values (") +
                                key + ")",
                            "23503"));
    }
    // The refused inserts leave no row behind.
    EXPECT_EQ(rowCount(db(), "ex_cuentasxcobrar"), 0);
    EXPECT_EQ(rowCount(db(), "ex_ventas"), 0);
}

TEST_F(ExBrenaData, ACompanyMonthCarriesItsRowsAlongOnDeleteAndUpdate) {
    db().execute("insert into ex_empresamesano values (1, 3, '2024')");
    db().execute("insert into ex_empresamesano values (1, 4, '2024')");
    // Month 3 gets units 1 and 2 in ex_cuentasxcobrar but one ex_ventas row, and month 4 gets one
    // row of each.
    insertChildren("1, 3, '2024'", 1);
    insertChildren("1, 3, '2024'", 2);
    insertChildren("1, 4, '2024'", 1);

    // Deleting month 3 cascades to its three child rows, leaving only the rows of month 4.
    db().execute("delete from ex_empresamesano where idmes = 3");
    EXPECT_EQ(queryRows(db(), "select idempresa, idmes, ano, idueb from ex_cuentasxcobrar"),
              (std::vector<Row>{{"1", "4", "2024", "1"}}));
    EXPECT_EQ(queryRows(db(), "select idempresa, idmes, ano from ex_ventas"),
              (std::vector<Row>{{"1", "4", "2024"}}));

    // Each key column changed in turn is carried into both children.
    for (const char* change : {"idempresa = 2", "idmes = 5", "ano = '2025'"}) {
        // The update has no where clause, but only one parent row remains, so each statement
        // changes that row; after all three the children carry (2, 5, '2025').
        db().execute(std::string("update ex_empresamesano set ") + change);
    }
    EXPECT_EQ(queryRows(db(), "select idempresa, idmes, ano, idueb from ex_cuentasxcobrar"),
              (std::vector<Row>{{"2", "5", "2025", "1"}}));
    EXPECT_EQ(queryRows(db(), "select idempresa, idmes, ano from ex_ventas"),
              (std::vector<Row>{{"2", "5", "2025"}}));
}

TEST_F(ExBrenaData, KeysAllowOneRowPerCompanyMonthAndUnit) {
    db().execute("insert into ex_empresamesano values (1, 3, '2024')");
    // The same company-month again violates ex_empresamesano_pkey.
    EXPECT_TRUE(refused(db(), "insert into ex_empresamesano values (1, 3, '2024')", "23505"));

    insertChildren("1, 3, '2024'", 1);
    // cont differs, yet the key (1, 3, '2024') is already taken.
    EXPECT_TRUE(refused(db(),
                        "insert into ex_ventas (idempresa, idmes, ano, cont) "
                        "values (1, 3, '2024', 99)",
                        "23505"));
    // ueb is not part of the key, so a different name does not make the row new.
    EXPECT_TRUE(refused(db(),
                        "insert into ex_cuentasxcobrar (idempresa, idmes, ano, idueb, "
                        "ueb) values (1, 3, '2024', 1, 'Otra')",
                        "23505"));
    // Another unit of the same company-month is a row of its own.
    EXPECT_NO_THROW(
        db().execute("insert into ex_cuentasxcobrar (idempresa, idmes, ano, idueb) "
                     "values (1, 3, '2024', 2)"));
}

TEST_F(ExBrenaData, OmittedKeyNumbersDefaultToZeroButTheYearIsRequired) {
    // The parent goes first: the children below default to (0, 0, '2024') and need this parent for
    // their foreign key.
    db().execute("insert into ex_empresamesano (ano) values ('2024')");
    db().execute("insert into ex_cuentasxcobrar (ano) values ('2024')");
    db().execute("insert into ex_ventas (ano) values ('2024')");
    EXPECT_EQ(queryRows(db(), "select idempresa, idmes, ano from ex_empresamesano"),
              (std::vector<Row>{{"0", "0", "2024"}}));
    // total and contmas120 default to 0 too.
    EXPECT_EQ(queryRows(db(),
                        "select idempresa, idueb, idmes, total, contmas120 "
                        "from ex_cuentasxcobrar"),
              (std::vector<Row>{{"0", "0", "0", "0", "0"}}));
    EXPECT_EQ(queryRows(db(), "select idempresa, idmes, importealc from ex_ventas"),
              (std::vector<Row>{{"0", "0", "0"}}));

    for (const char* table : {"ex_empresamesano", "ex_cuentasxcobrar", "ex_ventas"}) {
        // ano has no default, so omitting it leaves a null in a NOT NULL column (23502).
        EXPECT_TRUE(
            refused(db(), std::string("insert into ") + table + " (idmes) values (7)", "23502"))
            << table;
    }
}

TEST_F(ExBrenaData, OnlyImportealcOfVentasTakesANull) {
    // Month 4 exists so that the refused rows below have a key of their own, apart from the
    // accepted month 3 row.
    db().execute("insert into ex_empresamesano values (1, 3, '2024'), (1, 4, '2024')");
    EXPECT_NO_THROW(
        db().execute("insert into ex_ventas (idempresa, idmes, ano, importealc) "
                     "values (1, 3, '2024', null)"));
    // queryValue yields nullopt for an SQL null.
    EXPECT_EQ(queryValue(db(), "select importealc from ex_ventas"), std::nullopt);
    // Each of these columns is NOT NULL, unlike importealc.
    for (const char* column : {"cont", "importeacu_met_roto", "importealc_par", "npersalc_par"}) {
        EXPECT_TRUE(refused(db(),
                            std::string("insert into ex_ventas (idempresa, idmes, ano, ") + column +
                                ") values (1, 4, '2024', null)",
                            "23502"))
            << column;
    }
}

}  // namespace
}  // namespace crearbd::test
