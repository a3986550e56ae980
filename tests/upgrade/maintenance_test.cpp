// Failures of the upgrade scripts and the maintenance scripts on Corsal: QNewEmp on
// duplicate keys, the keys that the upgrade gives Empres, "Antes de Prefoliar" run twice,
// and the column script that has no guard.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/db_error.h"
#include "upgrade_support.h"

namespace crearbd::test {
namespace {

using platform::DbError;

// Column list of an Empres contract insert; callers append the value tuples.
const std::string kEmpresContract =
    "insert into contrato (idoficina, contrato, nombre, direccion, npersonas, servacu, "
    "servalc) values ";
// Column list of an Empres meter insert; callers append the value tuples.
const std::string kEmpresMeter =
    "insert into metro (idoficina, contrato, idmetro, idmesanoini, idtipometro) values ";

struct DuplicateCase {
    const char* what;
    std::string rows;
};

// Each case puts two identical rows into Empres before the upgrade, so QNewEmp must fail, and
// checks that it leaves no table or constraint of its own behind while the earlier scripts stay
// applied.
TEST(UpgradeFailure, DuplicateKeysInEmpresUndoAllOfQNewEmp) {
    const std::vector<DuplicateCase> cases = {
        {"contratos repetidos",
         kEmpresContract +
             "(1, 10, 'Ana', 'Calle', 1, 'S', 'S'), (1, 10, 'Ana', 'Calle', 1, 'S', 'S');"},
        // The contract key is added before the meter key fails: it must be undone too.
        {"medidores repetidos", kEmpresMeter + "(1, 10, 100, 1, 1), (1, 10, 100, 1, 1);"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        // Recreated for each case, so the second case does not start from the first case's rows or
        // failed run.
        recreateUpgradeDatabases();
        {
            auto empres = connectSuperuser("Empres");
            empres->execute(k.rows);
        }
        // The scripts that come before QNewEmp, in their order; any failure here fails the case
        // before QNewEmp is tried.
        ASSERT_NO_THROW({
            runAsTarvo("Corsal", "QNueva");
            runAsTarvo("Exportar", "QModExportar");
            runAsTarvo("Empres", "QModEmpres");
            runAsTarvo("Exportar", "QNewExp");
        });
        EXPECT_THROW(runAsTarvo("Empres", "QNewEmp"), DbError);

        auto empres = connectSuperuser("Empres");
        // tipometro, which a completed upgrade leaves in Empres, must not exist.
        EXPECT_EQ(queryValue(*empres, "select to_regclass('public.tipometro')"), std::nullopt);
        EXPECT_EQ(constraintsOf(*empres, "contrato"), std::vector<std::string>{});
        EXPECT_EQ(constraintsOf(*empres, "metro"), std::vector<std::string>{});
        // Both duplicate rows remain: one table holds two rows and the other none, so the sum is 2
        // either way.
        EXPECT_EQ(rowCount(*empres, "contrato") + rowCount(*empres, "metro"), 2);
        // The scripts before it stay applied: QModEmpres rebuilt the two columns...
        EXPECT_EQ(rowCount(*empres,
                           "pg_attribute where attrelid = 'oficinames'::regclass and "
                           "attisdropped"),
                  2);
        // ... QNewExp gave ex_tipometro to Tarvo, and the Corsal upgrade made its tables.
        auto exportar = connectSuperuser("Exportar");
        EXPECT_EQ(ownerOf(*exportar, "ex_tipometro"), "Tarvo");
        auto corsal = connectSuperuser("Corsal");
        EXPECT_EQ(ownerOf(*corsal, "pago_recibo"), "Tarvo");
    }
}

// After the full upgrade, Empres accepts the same contract and meter numbers in different offices
// but not twice in one office, while Exportar takes exact duplicates.
TEST(UpgradeKeys, EmpresKeysSeparateOfficesAndExportarStaysWithoutKeys) {
    recreateUpgradeDatabases();
    ASSERT_NO_THROW(runFullUpgrade());

    auto empres = connectSuperuser("Empres");
    // Contract 10 in offices 1 and 2 is accepted, so idoficina is part of the key.
    EXPECT_NO_THROW(empres->execute(kEmpresContract + "(1, 10, 'Ana', 'Calle', 1, 'S', 'S'),"
                                                      "(2, 10, 'Luis', 'Calle', 1, 'S', 'S');"));
    // The other fields differ, yet (1, 10) again is refused: only the key columns decide.
    EXPECT_THROW(empres->execute(kEmpresContract + "(1, 10, 'Eva', 'Otra', 2, 'N', 'N');"),
                 DbError);
    // Meter 100 of contract 10 in two offices is accepted.
    EXPECT_NO_THROW(empres->execute(kEmpresMeter + "(1, 10, 100, 1, 1), (2, 10, 100, 1, 1);"));
    // A different idmesanoini does not make (1, 10, 100) distinct, so idmesanoini is outside the
    // key.
    EXPECT_THROW(empres->execute(kEmpresMeter + "(1, 10, 100, 2, 1);"), DbError);

    auto exportar = connectSuperuser("Exportar");
    const std::string contract =
        "insert into ex_contrato (idoficina, contrato, nombre, direccion, npersonas, servacu, "
        "servalc) values (1, 10, 'Ana', 'Calle', 1, 'S', 'S');";
    const std::string meter =
        "insert into ex_metro (idoficina, contrato, idmetro, idmesanoini, idtipometro) "
        "values (1, 10, 100, 1, 1);";
    // Each row is inserted twice in one call and both copies stay, as the counts of 2 confirm.
    EXPECT_NO_THROW(exportar->execute(contract + contract + meter + meter));
    EXPECT_EQ(rowCount(*exportar, "ex_contrato"), 2);
    EXPECT_EQ(rowCount(*exportar, "ex_metro"), 2);
}

// Month 2 of 2024 is both the later month and the higher idmesano; the receipts 3 and 4 and the
// ruta_mes row of that month must go, those of month 1 stay.
TEST(Maintenance, AntesDePrefoliarClearsOnlyTheNewestMonthAndRunsAgain) {
    recreateDatabase("Corsal");
    ASSERT_NO_THROW(runAsTarvo("Corsal", "QNueva"));
    auto c = connectSuperuser("Corsal");
    c->execute(
        "update oficina set prefoliada = true, foliada = true;"
        "insert into ruta (idruta) values (1);"
        "insert into contrato (idruta, contrato, nombre, direccion, npersonas, servacu, "
        "servalc) values (1, 10, 'Ana', 'Calle', 1, 'S', 'S'), (1, 11, 'Luis', 'Calle', 1, "
        "'S', 'S');"
        "insert into mesano (idmesano, idmes, ano) values (2, 2, '2024'), (1, 1, '2024');"
        "insert into prefoliar (idmesano, contrato) values (2, 10), (2, 11);"
        "insert into recibo (idrecibo, idmesano, contrato) values (1, 1, 10), (2, 1, 11), "
        "(3, 2, 10), (4, 2, 11);"
        "insert into ruta_mes (idruta, idmesano) values (1, 1), (1, 2);"
        "insert into usuario_bitacora (fecha, usuario, accion, tabla) values "
        "(now(), 'Tarvo', 'ELIMINAR', 'prueba'), (now(), 'Tarvo', 'MODIFICAR', 'prueba'), "
        "(now(), 'ana', 'ELIMINAR', 'prueba'), (now(), 'Tarvo', 'ELIMINAR', 'otra');");

    // The same checks after each run: the second run, on data already cleared, must succeed and
    // leave the same state.
    for (const char* run : {"first run", "second run"}) {
        SCOPED_TRACE(run);
        ASSERT_NO_THROW(runAsTarvo("Corsal", "QAntesPrefoliar"));
        EXPECT_EQ(rowCount(*c, "oficina where prefoliada or foliada"), 0);
        // The office row is kept; only its two flags are cleared.
        EXPECT_EQ(rowCount(*c, "oficina"), 1);
        EXPECT_EQ(rowCount(*c, "prefoliar"), 0);
        EXPECT_EQ(queryRows(*c, "select idrecibo from recibo order by 1"),
                  (std::vector<Row>{{"1"}, {"2"}}));
        EXPECT_EQ(queryRows(*c, "select idmesano from ruta_mes order by 1"),
                  (std::vector<Row>{{"1"}}));
        // Every ELIMINAR row of Tarvo goes, whatever its tabla, including the one on "otra"; rows
        // of other users or actions stay.
        EXPECT_EQ(rowCount(*c, "usuario_bitacora where usuario = 'Tarvo' and accion = 'ELIMINAR'"),
                  0);
        EXPECT_EQ(queryRows(*c,
                            "select usuario, accion from usuario_bitacora where tabla = 'prueba' "
                            "order by accion"),
                  (std::vector<Row>{{"ana", "ELIMINAR"}, {"Tarvo", "MODIFICAR"}}));
    }
}

TEST(Maintenance, RutaMesFailsWhereTheColumnsExist) {
    recreateDatabase("Corsal");
    // 42701 is PostgreSQL's duplicate_column code: on a freshly created Corsal the columns already
    // exist, so the script must fail naming contacures.
    EXPECT_TRUE(refused([] { runAsTarvo("Corsal", "QRutaMes"); }, "42701", "contacures"));
    auto c = connectSuperuser("Corsal");
    // The failed run leaves both columns as they were: integer, not null, default 0.
    EXPECT_EQ(lastColumns(*c, "ruta_mes", 2),
              (std::vector<Column>{required("contacures", "integer", "0"),
                                   required("npersacures", "integer", "0")}));

    // Where the columns are missing, it adds them.
    c->execute("alter table ruta_mes drop column contacures, drop column npersacures;");
    // With both columns dropped, the same script now succeeds and adds them back with that
    // definition.
    ASSERT_NO_THROW(runAsTarvo("Corsal", "QRutaMes"));
    EXPECT_EQ(lastColumns(*c, "ruta_mes", 2),
              (std::vector<Column>{required("contacures", "integer", "0"),
                                   required("npersacures", "integer", "0")}));
}

}  // namespace
}  // namespace crearbd::test
