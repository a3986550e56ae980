// What the Corsal schema does with rows: the filters of its views, the values it refuses,
// and what its foreign keys carry along when a month, a route or a contract changes.

#include <gtest/gtest.h>

#include "corsal_db.h"
#include "platform/credentials.h"
#include "platform/sql_text.h"
#include "support/schema_expectations.h"

namespace crearbd::test::corsal {
namespace {

using Rows = std::vector<Row>;

class CorsalBehaviour : public CorsalDatabase {
  protected:
    // Every test starts from the seed rows alone.
    void SetUp() override {
        // One statement for all tables, because PostgreSQL refuses to truncate a table that a
        // foreign key references unless the referencing tables go with it. The seeded tables
        // (meses, servicio, tipousuario, usuario, usuario_claves, metro_tarifas, oficina) are left
        // out and keep their rows.
        exec(
            "truncate recibo_pago_d, recibo_pago, recibo_entrega_d, recibo_entrega, "
            "recibo_cancelacion_d, recibo_cancelacion, recibo, prefoliar, pagoadel_contrato, "
            "pagoadel_credito, pagoadel_descuentos, pagoadel, metro_consumo, metro_roto, metro, "
            "tipometro, ruta_mes, contrato, ruta, mesano, lectorcobrador, directivo");
    }

    // Route 1 with contract 100 (both services "S") and its meter 10 from month 1;
    // months 1 and 2 of 2024; a meter model, a collector and a manager.
    static void givenOneContract() {
        // Contract 100 refers to route 1 and to service 'S' of the seeded servicio table. The ids
        // set here (route 1, contract 100, meter 10, months 1 and 2, collector 1, manager 1) are
        // the ones later statements refer to.
        exec(
            "insert into ruta (idruta) values (1);"
            "insert into contrato (idruta, contrato, nombre, direccion, npersonas, servacu, "
            "servalc) values (1, 100, 'Ana', 'Calle 1', 3, 'S', 'S');"
            "insert into tipometro (idtipometro, modelo) values (1, 'M1');"
            "insert into metro (idmetro, idmesanoini, contrato, idtipometro) "
            "values (10, 1, 100, 1);"
            "insert into mesano (idmesano, idmes, ano) values (1, 1, '2024'), (2, 2, '2024');"
            "insert into lectorcobrador (idlector, nombre) values (1, 'Luis');"
            "insert into directivo (iddirectivo, nombre) values (1, 'Marta');");
    }

    // Rows come back as text, with a null as std::nullopt, which is why the queries cast their
    // numbers to text.
    static Rows rows(const std::string& sql) { return queryRows(db(), sql); }
};

// Months are named from the seeded meses table: (1, 1, '2024') reads Enero/2024. Row 2, with no
// month, is left out of the view; row 3, with no year, stays with a null text.
TEST_F(CorsalBehaviour, QmesanoSpellsMonthSlashYearAndSkipsMonthsWithoutName) {
    // With mesano empty, the view is empty too.
    EXPECT_EQ(rowCount(db(), "qmesano"), 0);
    exec(
        "insert into mesano (idmesano, idmes, ano) values "
        "(1, 1, '2024'), (2, null, '2024'), (3, 2, null), (4, 12, '2023')");
    EXPECT_EQ(rows("select idmesano::text, mesano from qmesano order by idmesano"),
              (Rows{{"1", "Enero/2024"}, {"3", std::nullopt}, {"4", "Diciembre/2023"}}));
}

// Traced: contratosmetrados takes meters 1 and 2 of 101, meter 4 of 102 (broken but installed;
// meter 3 ended in month 5) and meter 9 of 108. 103 has service N, 104 a stopped route, 105 an
// unknown one, 106 no meter and 107 service P. contratosmetradosnorotos takes 101 twice, 103 and
// 104: 102 loses meter 3 as ended and meter 4 as broken, 105 has a null closed mark, 107 is
// closed, and 108's meter has a null broken mark.
TEST_F(CorsalBehaviour, MeteredContractViewsFilterAndRepeatPerMeter) {
    // Routes: 1 running, 2 stopped, 3 unknown. Contracts carry their route, water
    // service and closed mark; meters their contract, end month and broken mark.
    exec(
        "insert into ruta (idruta, paralizada) values (1, false), (2, true), (3, null);"
        "insert into tipometro (idtipometro) values (1);"
        "insert into contrato (idruta, contrato, nombre, direccion, npersonas, servacu, "
        "servalc, cerrado) values "
        "(1, 101, 'a', 'd', 1, 'S', 'S', false),"
        "(1, 102, 'b', 'd', 1, 'S', 'S', false),"
        "(1, 103, 'c', 'd', 1, 'N', 'S', false),"
        "(2, 104, 'd', 'd', 1, 'S', 'S', false),"
        "(3, 105, 'e', 'd', 1, 'S', 'S', null),"
        "(1, 106, 'f', 'd', 1, 'S', 'S', false),"
        "(1, 107, 'g', 'd', 1, 'P', 'S', true),"
        "(1, 108, 'h', 'd', 1, 'S', 'S', false);"
        "insert into metro (idmetro, idmesanoini, contrato, idtipometro, idmesanofin, roto) "
        "values "
        "(1, 1, 101, 1, 0, false), (2, 2, 101, 1, 0, false),"
        "(3, 1, 102, 1, 5, false), (4, 2, 102, 1, 0, true),"
        "(5, 1, 103, 1, 0, false), (6, 1, 104, 1, 0, false), (7, 1, 105, 1, 0, false),"
        "(8, 1, 107, 1, 0, false), (9, 1, 108, 1, 0, null)");

    // Running route, water service "S", meter still installed; broken or closed does not
    // matter here. 101 has two such meters.
    EXPECT_EQ(rows("select contrato::text from contratosmetrados order by 1"),
              (Rows{{"101"}, {"101"}, {"102"}, {"108"}}));
    // Meter installed and known not broken, contract known not closed; route and service
    // do not matter here.
    EXPECT_EQ(rows("select contrato::text from contratosmetradosnorotos order by 1"),
              (Rows{{"101"}, {"101"}, {"103"}, {"104"}}));
}

// A row inserted without tipofacturado gets '0', as do recibo's three voucher and record ids. '1'
// and '2' are accepted, while '3' is refused by check_tipofacturado with SQLSTATE 23514.
TEST_F(CorsalBehaviour, BillingTypeDefaultsToZeroAndOnlyZeroOneTwoPassTheCheck) {
    givenOneContract();
    exec(
        "insert into ex_contrato (idoficina, contrato, nombre, direccion, npersonas, servacu, "
        "servalc) values (1, 100, 'Ana', 'Calle 1', 3, 'S', 'S');"
        "insert into recibo (idrecibo, idmesano, contrato) values (1, 1, 100);"
        "insert into recibo (idrecibo, idmesano, contrato, tipofacturado) values "
        "(2, 2, 100, '1');");
    EXPECT_EQ(rows("select tipofacturado from contrato"), (Rows{{"0"}}));
    EXPECT_EQ(rows("select tipofacturado from ex_contrato"), (Rows{{"0"}}));
    EXPECT_EQ(rows("select tipofacturado, idactaentrega::text, idvalepagorec::text, "
                   "idcancelacion::text from recibo where idrecibo = 1"),
              (Rows{{"0", "0", "0", "0"}}));
    exec("update recibo set tipofacturado = '2' where idrecibo = 2");

    EXPECT_TRUE(refused(db(), "update recibo set tipofacturado = '3' where idrecibo = 1", "23514",
                        "check_tipofacturado"));
    // Contract 101 does not exist, yet the check is what refuses the row, since PostgreSQL checks
    // a row's constraints before its foreign keys.
    EXPECT_TRUE(refused(db(),
                        "insert into recibo (idrecibo, idmesano, contrato, tipofacturado) values "
                        "(3, 2, 101, '3')",
                        "23514", "check_tipofacturado"));
    // Both refusals left the rows as they were: receipt 1 keeps '0', and receipt 2 keeps the '2'
    // it was updated to.
    EXPECT_EQ(rows("select idrecibo::text, tipofacturado from recibo order by 1"),
              (Rows{{"1", "0"}, {"2", "2"}}));
}

TEST_F(CorsalBehaviour, RefusesDuplicatesAndUnknownReferences) {
    givenOneContract();
    exec(
        "insert into recibo (idrecibo, idmesano, contrato) values (1000, 1, 100);"
        "insert into recibo_pago (idvalepagorec, idmesano, idlector, fecha, ano, vale) "
        "values (50, 1, 1, '2024-01-31', '2024', 7);"
        "insert into recibo_cancelacion (idcancelacion, idmesano, fecha, ano, acta, "
        "iddirectivo) values (60, 1, '2024-01-31', '2024', 'A1', 1);");
    // The seeded password, quoted as an SQL literal because its value may hold a quote.
    const std::string clave = platform::quoteLiteral(
        testCredentials().require(platform::Credentials::kClaveAdministradorInicial));

    // A statement to refuse and its SQLSTATE (23505 for a unique violation, 23503 for a foreign
    // key one), with the constraint that must be named.
    struct Case {
        std::string statement;
        std::string sqlState;
        std::string constraint;
    };
    // Each duplicate differs from the row it meets only outside the unique columns. Receipt 1001
    // repeats month 1 and contract 100 of 1000, meter 11 repeats meter 10's contract and start
    // month, the voucher repeats number 7 of 2024 in month 2, and mesano 3 repeats January 2024.
    // metro_tarifas id 6 is new, yet desde 3 meets a seeded tariff and is refused as a key; with
    // desde 3.01 it goes in further down. Lowercase 's' is no service, since the keys compare
    // case.
    const std::vector<Case> cases = {
        // A second row for what must be unique.
        {"insert into recibo (idrecibo, idmesano, contrato) values (1001, 1, 100)", "23505",
         "recibo_idmesano_contrato_in"},
        {"insert into metro (idmetro, idmesanoini, contrato, idtipometro) values (11, 1, 100, 1)",
         "23505", "metro_ui"},
        {"insert into recibo_pago (idvalepagorec, idmesano, idlector, fecha, ano, vale) "
         "values (51, 2, 1, '2024-02-28', '2024', 7)",
         "23505", "recibo_pago_ui"},
        {"insert into recibo_cancelacion (idcancelacion, idmesano, fecha, ano, acta, "
         "iddirectivo) values (61, 2, '2024-02-28', '2024', 'A1', 1)",
         "23505", "recibo_cancelacion_ui"},
        {"insert into mesano (idmesano, idmes, ano) values (3, 1, '2024')", "23505",
         "mesano_idmesano_ano_in"},
        {"insert into meses (idmes, mes) values (13, 'Enero')", "23505", "meses_mes_in"},
        {"insert into metro_tarifas (id, desde, hasta, tarifa) values (6, 3, 9, 9)", "23505",
         "metro_tarifas_pkey"},
        {"insert into usuario_claves (usuario, clave, fecha) values ('Administrador', " + clave +
             ", current_date)",
         "23505", "usuario_claves_pkey"},
        // Services, months and routes that do not exist, or that rows still use.
        {"insert into contrato (idruta, contrato, nombre, direccion, npersonas, servacu, "
         "servalc) values (1, 101, 'B', 'C', 1, 'X', 'S')",
         "23503", "contrato_servacu_fkey"},
        {"insert into contrato (idruta, contrato, nombre, direccion, npersonas, servacu, "
         "servalc) values (1, 101, 'B', 'C', 1, 'S', 's')",
         "23503", "contrato_servalc_fkey"},
        {"insert into contrato (idruta, contrato, nombre, direccion, npersonas, servacu, "
         "servalc) values (9, 101, 'B', 'C', 1, 'S', 'S')",
         "23503", "contrato_idruta_fkey"},
        {"update servicio set idservicio = 'T' where idservicio = 'S'", "23503",
         "contrato_servacu_fkey"},
        {"update meses set idmes = 13 where idmes = 1", "23503", "mesano_idmes_fkey"},
        {"insert into mesano (idmesano, idmes, ano) values (3, 13, '2024')", "23503",
         "mesano_idmes_fkey"},
        {"insert into usuario (usuario, idtipo) values ('Pepe', '7')", "23503",
         "usuario_idtipo_fkey"},
    };
    // Renaming service 'S' and month 1 is refused because contract 100 and months 1 and 2 still
    // use them, so those keys do not follow an update.
    for (const auto& c : cases) EXPECT_TRUE(refused(db(), c.statement, c.sqlState, c.constraint));

    // Nothing of it got in.
    EXPECT_EQ(rowCount(db(), "recibo"), 1);
    // Meter 10 alone remains; mesano keeps months 1 and 2, meses its 12 seeded names,
    // metro_tarifas its 5 tariffs, and usuario_claves the administrator's password.
    EXPECT_EQ(rowCount(db(), "metro"), 1);
    EXPECT_EQ(rowCount(db(), "mesano"), 2);
    EXPECT_EQ(rowCount(db(), "meses"), 12);
    EXPECT_EQ(rowCount(db(), "metro_tarifas"), 5);
    EXPECT_EQ(rowCount(db(), "usuario_claves"), 1);
    // 'S' keeps its key after the refused update.
    EXPECT_EQ(rowCount(db(), "servicio where idservicio = 'S'"), 1);

    // Non-duplicates beside them are fine: another month for the same contract, the
    // same voucher number in another year, another password of the same user.
    exec(
        "insert into metro (idmetro, idmesanoini, contrato, idtipometro) values (11, 2, 100, 1);"
        "insert into recibo_pago (idvalepagorec, idmesano, idlector, fecha, ano, vale) "
        "values (51, 2, 1, '2025-01-31', '2025', 7);"
        "insert into metro_tarifas (id, desde, hasta, tarifa) values (6, 3.01, 9, 9);"
        "insert into usuario_claves (usuario, clave) values ('Administrador', 'otra');"
        "delete from usuario_claves where clave = 'otra';"
        "delete from metro_tarifas where id = 6;");
}

// Deleting month 1 must remove every row keyed to it, the detail rows included, and nothing of
// month 2. A month used by an advance payment cannot be deleted, while renumbering a month carries
// every key along.
TEST_F(CorsalBehaviour, DeletingAMonthTakesItsWorkAlongUnlessAdvancePaymentsUseIt) {
    givenOneContract();
    // The same set of rows in months 1 and 2.
    for (const std::string m : {"1", "2"}) {
        exec("insert into metro_consumo (idmetro, idmesano) values (10, " + m + ");" +
             "insert into recibo (idrecibo, idmesano, contrato) values (100" + m + ", " + m +
             ", 100);" +
             "insert into recibo_pago (idvalepagorec, idmesano, idlector, fecha, ano, vale) "
             "values (5" +
             m + ", " + m + ", 1, '2024-01-31', '2024', " + m + ");" +
             "insert into recibo_pago_d values (5" + m + ", 100" + m + ");" +
             "insert into recibo_cancelacion (idcancelacion, idmesano, fecha, ano, acta, "
             "iddirectivo) values (6" +
             m + ", " + m + ", '2024-01-31', '2024', 'A" + m + "', 1);" +
             "insert into recibo_cancelacion_d values (6" + m + ", 100" + m + ");" +
             "insert into ruta_mes (idruta, idmesano) values (1, " + m + ");");
    }
    // Rows that only carry the month number, with no key to it, stay.
    exec(
        "insert into pagoadel_descuentos (idmesano, contrato) values (1, 100);"
        "insert into prefoliar (idmesano, contrato) values (1, 100);");

    exec("delete from mesano where idmesano = 1");

    EXPECT_EQ(rows("select idmesano::text from metro_consumo"), (Rows{{"2"}}));
    EXPECT_EQ(rows("select idrecibo::text from recibo"), (Rows{{"1002"}}));
    EXPECT_EQ(rows("select idvalepagorec::text from recibo_pago"), (Rows{{"52"}}));
    // recibo_pago_d loses the row pairing 51 with 1001 and keeps the one for 52.
    EXPECT_EQ(rows("select idvalepagorec::text from recibo_pago_d"), (Rows{{"52"}}));
    EXPECT_EQ(rows("select idcancelacion::text from recibo_cancelacion"), (Rows{{"62"}}));
    EXPECT_EQ(rows("select idcancelacion::text from recibo_cancelacion_d"), (Rows{{"62"}}));
    EXPECT_EQ(rows("select idmesano::text from ruta_mes"), (Rows{{"2"}}));
    // These unkeyed rows still name month 1 after it is gone.
    EXPECT_EQ(rowCount(db(), "pagoadel_descuentos"), 1);
    EXPECT_EQ(rowCount(db(), "prefoliar"), 1);

    exec(
        "insert into pagoadel (idvalepagoadel, idmesano, fecha, ano, vale, idlector) "
        "values (70, 2, '2024-02-28', '2024', 'V1', 1)");
    // pagoadel's key to the month does not cascade a delete, so the whole delete fails with 23503
    // and nothing of month 2 goes.
    EXPECT_TRUE(
        refused(db(), "delete from mesano where idmesano = 2", "23503", "pagoadel_mesano_fkey"));
    // Receipt 1002 survived: the cascade was undone along with the refused delete.
    EXPECT_EQ(rowCount(db(), "recibo where idmesano = 2"), 1);

    // A new month number reaches every row of the month, the advance payment included.
    exec("update mesano set idmesano = 3 where idmesano = 2");
    for (const std::string table :
         {"metro_consumo", "recibo", "recibo_pago", "recibo_cancelacion", "ruta_mes", "pagoadel"}) {
        // distinct gives one row per value, so a single '3' shows that no row kept month 2.
        EXPECT_EQ(rows("select distinct idmesano::text from " + table), (Rows{{"3"}})) << table;
    }
}

// Each case keeps one row that uses route 1, contract 100 or meter 10, so deleting the route must
// fail on that row's key and leave route, contract and meter. With no holder, the delete cascades
// from route to contract to meter.
TEST_F(CorsalBehaviour, DeletingARouteTakesContractsAndMetersOnlyWhenNothingElseUsesThem) {
    struct Case {
        std::string holder;     // the row that still uses the route's contract or meter
        std::string statement;  // empty: nothing holds the route
        std::string constraint;
    };
    const std::vector<Case> cases = {
        {"nothing", "", ""},
        {"ruta_mes", "insert into ruta_mes (idruta, idmesano) values (1, 1)",
         "ruta_mes_idruta_fkey"},
        {"recibo", "insert into recibo (idrecibo, idmesano, contrato) values (1, 1, 100)",
         "recibo_contrato_fkey"},
        {"pagoadel_contrato",
         "insert into pagoadel (idvalepagoadel, idmesano, fecha, ano, vale, idlector) "
         "values (70, 1, '2024-01-31', '2024', 'V1', 1);"
         "insert into pagoadel_contrato (idvalepagoadel, contrato) values (70, 100)",
         "pagoadel_contrato_contrato_fkey"},
        {"pagoadel_credito", "insert into pagoadel_credito (contrato) values (100)",
         "pagoadel_credito_contrato_fkey"},
        {"pagoadel_descuentos",
         "insert into pagoadel_descuentos (idmesano, contrato) values (1, 100)",
         "pagoadel_descuentos_contrato_fkey"},
        {"metro_consumo", "insert into metro_consumo (idmetro, idmesano) values (10, 1)",
         "metro_consumo_idmetro_fkey"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("held by " + c.holder);
        // Called by hand to empty the tables between cases, as they all run inside one test.
        SetUp();
        givenOneContract();
        // Rows without a key to the contract or meter never hold anything.
        exec(
            "insert into prefoliar (idmesano, contrato) values (1, 100);"
            "insert into metro_roto (idmetro) values (10);");
        // The control case: prefoliar and metro_roto keep their rows after contract 100 and meter
        // 10 are gone.
        if (c.statement.empty()) {
            exec("delete from ruta where idruta = 1");
            EXPECT_EQ(rowCount(db(), "contrato"), 0);
            EXPECT_EQ(rowCount(db(), "metro"), 0);
            EXPECT_EQ(rowCount(db(), "prefoliar"), 1);
            EXPECT_EQ(rowCount(db(), "metro_roto"), 1);
        } else {
            exec(c.statement);
            // The refusal names the holder's key, e.g. metro_consumo_idmetro_fkey when a reading
            // holds meter 10, even though the delete began at the route.
            EXPECT_TRUE(refused(db(), "delete from ruta where idruta = 1", "23503", c.constraint));
            EXPECT_EQ(rowCount(db(), "ruta"), 1);
            EXPECT_EQ(rowCount(db(), "contrato"), 1);
            EXPECT_EQ(rowCount(db(), "metro"), 1);
        }
    }
}

// Renumbering contract 100 to 200 reaches every table with a key to the contract, meter 10
// included, while prefoliar, which has no such key, keeps 100.
TEST_F(CorsalBehaviour, ANewContractNumberReachesEveryKeyedRowButNotThePreNumbering) {
    givenOneContract();
    exec(
        "insert into recibo (idrecibo, idmesano, contrato) values (1, 1, 100);"
        "insert into pagoadel (idvalepagoadel, idmesano, fecha, ano, vale, idlector) "
        "values (70, 1, '2024-01-31', '2024', 'V1', 1);"
        "insert into pagoadel_contrato (idvalepagoadel, contrato) values (70, 100);"
        "insert into pagoadel_credito (contrato) values (100);"
        "insert into pagoadel_descuentos (idmesano, contrato) values (1, 100);"
        "insert into prefoliar (idmesano, contrato) values (1, 100);");

    exec("update contrato set contrato = 200 where contrato = 100");

    for (const std::string table :
         {"metro", "recibo", "pagoadel_contrato", "pagoadel_credito", "pagoadel_descuentos"}) {
        EXPECT_EQ(rows("select contrato::text from " + table), (Rows{{"200"}})) << table;
    }
    // prefoliar still reads 100, a number no contract has after the update.
    EXPECT_EQ(rows("select contrato::text from prefoliar"), (Rows{{"100"}}));
}

// Each parent gets one detail row, and deleting all the parents must leave all four detail tables
// empty.
TEST_F(CorsalBehaviour, DeletingAVoucherOrRecordEmptiesItsDetailRows) {
    // The migration empties these parents and relies on their detail rows going with them.
    givenOneContract();
    exec(
        "insert into recibo_entrega (idactaentrega, idlector, fecha) values (1, 1, '2024-01-31');"
        "insert into recibo_entrega_d values (1, 5);"
        "insert into recibo_cancelacion (idcancelacion, idmesano, fecha, ano, acta, "
        "iddirectivo) values (1, 1, '2024-01-31', '2024', 'A1', 1);"
        "insert into recibo_cancelacion_d values (1, 5);"
        "insert into recibo_pago (idvalepagorec, idmesano, idlector, fecha, ano) "
        "values (1, 1, 1, '2024-01-31', '2024');"
        "insert into recibo_pago_d values (1, 5);"
        "insert into pagoadel (idvalepagoadel, idmesano, fecha, ano, vale, idlector) "
        "values (1, 1, '2024-01-31', '2024', 'V1', 1);"
        "insert into pagoadel_contrato (idvalepagoadel, contrato) values (1, 100);");

    // No where clause, so every parent row goes, and each detail table must empty through its key.
    exec(
        "delete from recibo_entrega; delete from recibo_cancelacion; delete from recibo_pago;"
        "delete from pagoadel;");

    for (const std::string table :
         {"recibo_entrega_d", "recibo_cancelacion_d", "recibo_pago_d", "pagoadel_contrato"}) {
        EXPECT_EQ(rowCount(db(), table), 0) << table;
    }
}

}  // namespace
}  // namespace crearbd::test::corsal
