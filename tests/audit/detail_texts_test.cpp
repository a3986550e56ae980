// What the audit trail writes for each audited change: one table of cases, each run in a
// transaction of the application role that is rolled back afterwards, on a Corsal that
// the upgrade has installed and that holds a small set of billing rows.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audit_support.h"

namespace crearbd::test {
namespace {

// Committed once for the suite as Tarvo, so every case reads the same numbers: contract 100 (route
// 1, nucleo N1, Ana, 3 persons) and 101 (null nucleo, Bea), meter 500 with serial S1 and meter 501
// without one, a reading of meter 500 in month 10, a broken period of 501 from month 10 to 11,
// voucher 700, receipts 900 (folio F1) and 901 (no folio), cancellation 800 and delivery 600.
// Month 12 has a null month number, which cases use to get a null detail text.
const char* const kBillingRows[] = {
    "insert into mesano (idmesano, idmes, ano) values (10, 1, '2024'), (11, 2, '2024'), "
    "(12, null, '2024')",
    "insert into ruta (idruta, paralizada, procesado, paralizadoalc) values "
    "(1, false, false, false), (2, false, false, false)",
    "insert into tipometro (idtipometro, modelo, diametro, digitosenteros, mesesvidautil) "
    "values (1, 'M1', 15, 5, 60), (2, 'M2', 20, 6, 72)",
    "insert into contrato (idruta, contrato, nucleo, nombre, direccion, npersonas, servacu, "
    "servalc, tipofacturado, cerrado) values "
    "(1, 100, 'N1', 'Ana', 'Calle 1', 3, 'S', 'S', '1', false), "
    "(1, 101, null, 'Bea', 'Calle 2', 2, 'S', 'N', '0', false)",
    "insert into metro (idmetro, idmesanoini, contrato, idtipometro, numeroserie, fechainst) "
    "values (500, 10, 100, 1, 'S1', '2024-01-31'), (501, 10, 101, 1, null, '2024-01-15')",
    "insert into metro_consumo (idmetro, idmesano, npersonas, lecturaactual, consumo, importe) "
    "values (500, 10, 3, 120, 1.0, 2.50)",
    "insert into metro_roto (idmetro, idmesanoini, idmesanofin) values (501, 10, 11)",
    "insert into lectorcobrador (idlector, nombre) values (1, 'Pedro'), (2, 'Luis')",
    "insert into directivo (iddirectivo, nombre) values (1, 'Marta'), (2, 'Rosa')",
    "insert into pagoadel (idvalepagoadel, idmesano, fecha, ano, vale, idlector, cantidad, "
    "importe, enproceso) values (700, 10, '2024-02-05', '2024', 'V1', 1, 2, 10.50, true)",
    "insert into pagoadel_contrato (idvalepagoadel, contrato, pagado) values (700, 100, 5.25)",
    "insert into recibo (idrecibo, idmesano, contrato, folio, tipofacturado, importeacu, "
    "importealc, idactaentrega, idvalepagorec, idcancelacion) values "
    "(900, 10, 100, 'F1', '1', 3.00, 0.90, 0, 0, 0), (901, 10, 101, null, '0', 1.00, 0, 0, 0, 0)",
    "insert into recibo_cancelacion (idcancelacion, idmesano, fecha, ano, acta, iddirectivo, "
    "cantidad, importe, enproceso) values (800, 10, '2024-03-01', '2024', 'A1', 1, 1, 3.90, true)",
    "insert into recibo_entrega (idactaentrega, idlector, fecha, cantidad, importe, enproceso) "
    "values (600, 1, '2024-02-10', 4, 12.00, true)",
};

// One audited change and the usuario_bitacora rows it must add, in id order; the name doubles as
// the trace shown when the case fails.
struct AuditCase {
    std::string name;
    std::vector<std::string> before;  // run first, in the same transaction; not checked
    std::string statement;
    // Empty means the statement must write no row; a row whose detalles is std::nullopt means a
    // row is written with a null text, as when a value that goes into the text is null.
    std::vector<LogRow> expected;
};

// For the cases that switch role with set local role: the row records the role in effect, so the
// expected usuario is that role's name.
LogRow as(std::string usuario, LogRow row) {
    row.usuario = std::move(usuario);
    return row;
}

// The schema's metro_roto has no column causas. Cases that need one add it in their before list;
// the rollback that ends each case removes it again, since PostgreSQL undoes table changes with
// the transaction, so cases without causas see the table as the schema has it.
const std::string kAddCausas = "alter table metro_roto add column causas character varying(30)";

// The helpers fix the table name; contrato and metro also fill the contrato column, with the
// contract number even for meters (meter 500 logs as "100"), while row leaves it null, as the
// expected rows of every other table have it.
std::vector<AuditCase> auditCases() {
    const auto contrato = [](std::string accion, std::string numero, std::optional<std::string> t) {
        return tarvoRow(std::move(accion), "contrato", std::move(numero), std::move(t));
    };
    const auto metro = [](std::string accion, std::string numero, std::optional<std::string> t) {
        return tarvoRow(std::move(accion), "metro", std::move(numero), std::move(t));
    };
    const auto row = [](std::string accion, std::string tabla, std::optional<std::string> t) {
        return tarvoRow(std::move(accion), std::move(tabla), std::nullopt, std::move(t));
    };
    // Prefixes shared by the insert cases, each of which appends one values tuple.
    const std::string contractColumns =
        "insert into contrato (idruta, contrato, nucleo, nombre, direccion, npersonas, servacu, "
        "servalc) values ";
    const std::string meterColumns =
        "insert into metro (idmetro, idmesanoini, contrato, idtipometro, numeroserie, fechainst) "
        "values ";
    // Rows of one update come in the audit's own column order, not that of the set list: the
    // two-column contract case sets direccion before nombre yet expects Nombre first. The cases
    // expect no row for unlisted columns, for a change from or to null, or for equal values,
    // compared as values, so 1.0 and 1.00 count as equal. A receipt delete writes only under a
    // role other than Tarvo, and tarvo, differing in case only, counts as other. Changes reached
    // through a cascade are logged on the table they land in.
    return {
        // contrato
        {"contract insert",
         {},
         contractColumns + "(1, 102, 'N3', 'Eva', 'Calle 3', 1, 'S', 'S')",
         {contrato("INSERTAR", "102",
                   "Contrato:102, Ruta=1, Núcleo=N3, Nombre=Eva, Dirección=Calle 3")}},
        {"contract insert with a null nucleo: null text, row still written",
         {},
         contractColumns + "(1, 103, null, 'Eva', 'Calle 3', 1, 'S', 'S')",
         {contrato("INSERTAR", "103", std::nullopt)}},
        {"two columns of one contract: two rows in list order",
         {},
         "update contrato set direccion = 'Calle 9', nombre = 'Ana M' where contrato = 100",
         {contrato("MODIFICAR", "100", "Contrato:100, Nombre=Ana cambiado por Ana M"),
          contrato("MODIFICAR", "100", "Contrato:100, Dirección=Calle 1 cambiado por Calle 9")}},
        {"every other listed column of a contract",
         {},
         "update contrato set idruta = 2, nucleo = 'N9', npersonas = 4, servacu = 'P', "
         "servalc = 'N', tipofacturado = '2', cerrado = true where contrato = 100",
         {contrato("MODIFICAR", "100", "Contrato:100, Ruta=1 cambiado por 2"),
          contrato("MODIFICAR", "100", "Contrato:100, Nucleo=N1 cambiado por N9"),
          contrato("MODIFICAR", "100", "Contrato:100, No. de personas=3 cambiado por 4"),
          contrato("MODIFICAR", "100", "Contrato:100, Servicio Acueducto=S cambiado por P"),
          contrato("MODIFICAR", "100", "Contrato:100, Servicio Alcantarillado=S cambiado por N"),
          contrato("MODIFICAR", "100", "Contrato:100, Tipo facturado=1 cambiado por 2"),
          contrato("MODIFICAR", "100", "Contrato:100, Cerrado=false cambiado por true")}},
        {"one statement over two contracts: a row for each",
         {},
         "update contrato set npersonas = npersonas + 1 where contrato in (100, 101)",
         {contrato("MODIFICAR", "100", "Contrato:100, No. de personas=3 cambiado por 4"),
          contrato("MODIFICAR", "101", "Contrato:101, No. de personas=2 cambiado por 3")}},
        {"from null, to null, equal values and unlisted columns write nothing",
         {"update contrato set nucleo = 'N5' where contrato = 101"},
         "update contrato set nucleo = case contrato when 100 then null else 'N6' end, "
         "nombre = nombre, consecutivo = 7, servacu1 = 'N', servalc1 = 'N' "
         "where contrato in (100, 101)",
         {contrato("MODIFICAR", "101", "Contrato:101, Nucleo=N5 cambiado por N6")}},
        {"contract delete",
         {contractColumns + "(1, 104, null, 'Eva', 'Calle 3', 1, 'S', 'S')"},
         "delete from contrato where contrato = 104",
         {contrato("ELIMINAR", "104", "Contrato:104")}},
        {"a contract number change: only pagoadel_contrato writes, through the cascade",
         {},
         "update contrato set contrato = 150 where contrato = 100",
         {row("MODIFICAR", "pagoadel_contrato",
              "id Vale Pago:700, Contrato=100 cambiado por 150")}},

        // metro
        {"meter insert",
         {},
         meterColumns + "(502, 11, 100, 2, 'S2', '2024-03-15')",
         {metro("INSERTAR", "100",
                "Contrato=100, idmetro:502, Tipo=2, Serie=S2, Fecha inst=2024-03-15")}},
        {"meter insert without serial number",
         {},
         meterColumns + "(503, 11, 101, 1, null, '2024-03-15')",
         {metro("INSERTAR", "101", std::nullopt)}},
        {"every listed column of a meter, unlisted ones beside them",
         {},
         "update metro set idtipometro = 2, numeroserie = 'S9', fechainst = '2024-02-01', "
         "npersonasanterior = 2, roto = true, consumo = 5, lecturaactual = 9, causa = 'golpe' "
         "where idmetro = 500",
         {metro("MODIFICAR", "100", "Tipo Metro=1, Contrato:100 cambiado por 2"),
          metro("MODIFICAR", "100", "Contrato:100, Tipo Metro=500, Serie=S1 cambiado por S9"),
          metro("MODIFICAR", "100",
                "Contrato:100, Tipo Metro=500, Fecha Inst=2024-01-31 cambiado por 2024-02-01"),
          metro("MODIFICAR", "100",
                "Contrato:100, Tipo Metro=500, No.Personas ant=0 cambiado por 2"),
          metro("MODIFICAR", "100", "Contrato:100, Tipo Metro=500, Roto=false cambiado por true")}},
        {"meter serial number from null writes nothing",
         {},
         "update metro set numeroserie = 'S7' where idmetro = 501",
         {}},
        {"meter delete",
         {meterColumns + "(504, 11, 101, 1, 'S4', '2024-04-01')"},
         "delete from metro where idmetro = 504",
         {metro("ELIMINAR", "101",
                "Contrato=101, idmetro:504, Tipo=1, Serie=S4, Fecha inst=2024-04-01")}},
        {"a meter type number change reaches the meters through the cascade",
         {"update metro set idtipometro = 2 where idmetro = 501"},
         "update tipometro set idtipometro = 9 where idtipometro = 1",
         {metro("MODIFICAR", "100", "Tipo Metro=1, Contrato:100 cambiado por 9")}},

        // metro_consumo
        {"reading insert",
         {},
         "insert into metro_consumo (idmetro, idmesano, npersonas, lecturaactual, consumo, "
         "importe) values (500, 11, 3, 130, 10.5, 4.20)",
         {row("INSERTAR", "metro_consumo",
              "Contrato=100, idmetro:500, id Mes Año=11, No. Personas=3, Lectura actual=130, "
              "Consumo=10.5, Importe=4.20")}},
        {"reading amounts that compare equal (1.0 and 1.00) write nothing",
         {},
         "update metro_consumo set consumo = 1.00, importe = 2.5 where idmetro = 500",
         {}},
        {"every listed column of a reading",
         {},
         "update metro_consumo set npersonas = 4, lecturaactual = 125, consumo = 5, "
         "importe = 3.75 where idmetro = 500",
         {row("MODIFICAR", "metro_consumo",
              "Contrato:100, Metro=500, No. personas=3 cambiado por 4"),
          row("MODIFICAR", "metro_consumo",
              "Contrato:100, Metro=500, Lectura actual=120 cambiado por 125"),
          row("MODIFICAR", "metro_consumo", "Contrato:100, Metro=500, Consumo=1.0 cambiado por 5"),
          row("MODIFICAR", "metro_consumo",
              "Contrato:100, Metro=500, Importe=2.50 cambiado por 3.75")}},
        {"reading delete",
         {},
         "delete from metro_consumo where idmetro = 500",
         {row("ELIMINAR", "metro_consumo", "Contrato=100, idmetro:500")}},

        // metro_roto, as the schema has it (no column causas)
        {"broken period insert",
         {},
         "insert into metro_roto (idmetro, idmesanoini, idmesanofin) values (500, 10, 11)",
         {row("INSERTAR", "metro_roto",
              "ID metro:500, Contrato=100, Mes/Año inicio=1/2024, Mes/Año fin=2/2024")}},
        {"broken period ending in a month without month number: null text",
         {},
         "insert into metro_roto (idmetro, idmesanoini, idmesanofin) values (500, 10, 12)",
         {row("INSERTAR", "metro_roto", std::nullopt)}},
        {"broken period of an unknown meter: null text",
         {},
         "insert into metro_roto (idmetro, idmesanoini, idmesanofin) values (599, 10, 11)",
         {row("INSERTAR", "metro_roto", std::nullopt)}},
        {"broken period months",
         {},
         "update metro_roto set idmesanoini = 11, idmesanofin = 10 where idmetro = 501",
         {row("MODIFICAR", "metro_roto",
              "ID metro:501, Contrato=101, Mes/Año inicio=1/2024, Cambiado por 2/2024"),
          row("MODIFICAR", "metro_roto",
              "ID metro:501, Contrato=101, Mes/Año fin=2/2024, Cambiado por 1/2024")}},
        {"broken period delete",
         {},
         "delete from metro_roto where idmetro = 501",
         {row("ELIMINAR", "metro_roto",
              "ID metro:501, Contrato=101, Mes/Año inicio=1/2024, Mes/Año fin=2/2024")}},

        // metro_roto with a column causas
        {"broken period insert with causes",
         {kAddCausas},
         "insert into metro_roto (idmetro, idmesanoini, idmesanofin, causas) "
         "values (500, 10, 11, 'golpe')",
         {row("INSERTAR", "metro_roto",
              "ID metro:500, Contrato=100, Mes/Año inicio=1/2024, Mes/Año fin=2/2024, "
              "Causas: golpe")}},
        {"broken period causes and start month",
         {kAddCausas, "update metro_roto set causas = 'golpe'"},
         "update metro_roto set causas = 'helada', idmesanoini = 11 where idmetro = 501",
         {row("MODIFICAR", "metro_roto",
              "ID metro:501, Contrato=101, Mes/Año inicio=1/2024, Cambiado por 2/2024"),
          row("MODIFICAR", "metro_roto",
              "ID metro:501, Contrato=101, Causas=golpe, Cambiado por helada")}},
        {"broken period causes from null write nothing",
         {kAddCausas},
         "update metro_roto set causas = 'helada' where idmetro = 501",
         {}},
        {"broken period delete with causes",
         {kAddCausas, "update metro_roto set causas = 'helada'"},
         "delete from metro_roto where idmetro = 501",
         {row("ELIMINAR", "metro_roto",
              "ID metro:501, Contrato=101, Mes/Año inicio=1/2024, Mes/Año fin=2/2024, "
              "Causas: helada")}},
        {"broken period delete with null causes: null text",
         {kAddCausas},
         "delete from metro_roto where idmetro = 501",
         {row("ELIMINAR", "metro_roto", std::nullopt)}},

        // pagoadel
        {"voucher insert",
         {},
         "insert into pagoadel (idvalepagoadel, idmesano, fecha, ano, vale, idlector) "
         "values (701, 10, '2024-02-06', '2024', 'V2', 1)",
         {row("INSERTAR", "pagoadel",
              "idValePagoAdel=701, id Mes Año:10, Fecha=2024-02-06, Año=2024, Vale=V2, "
              "id Lector=1, Cantidad=0, Importe=0, En proceso=true")}},
        {"voucher insert with a null flag: null text",
         {},
         "insert into pagoadel (idvalepagoadel, idmesano, fecha, ano, vale, idlector, enproceso) "
         "values (702, 10, '2024-02-06', '2024', 'V3', 1, null)",
         {row("INSERTAR", "pagoadel", std::nullopt)}},
        {"every listed column of a voucher",
         {},
         "update pagoadel set idmesano = 11, fecha = '2024-02-07', ano = '2025', vale = 'V9', "
         "idlector = 2, cantidad = 3, importe = 11, enproceso = false where idvalepagoadel = 700",
         {row("MODIFICAR", "pagoadel", "id Vale Pago:700, id Mes Año=10 cambiado por 11"),
          row("MODIFICAR", "pagoadel",
              "id Vale Pago:700, Fecha de pago=2024-02-05 cambiado por 2024-02-07"),
          row("MODIFICAR", "pagoadel", "id Vale Pago:700, Año=2024 cambiado por 2025"),
          row("MODIFICAR", "pagoadel", "id Vale Pago:700, Vale=V1 cambiado por V9"),
          row("MODIFICAR", "pagoadel", "id Vale Pago:700, id Lector=1 cambiado por 2"),
          row("MODIFICAR", "pagoadel", "id Vale Pago:700, Cantidad=2 cambiado por 3"),
          row("MODIFICAR", "pagoadel", "id Vale Pago:700, Importe=10.50 cambiado por 11"),
          row("MODIFICAR", "pagoadel", "id Vale Pago:700, En proceso=true cambiado por false")}},
        {"voucher delete",
         {"insert into pagoadel (idvalepagoadel, idmesano, fecha, ano, vale, idlector, cantidad, "
          "importe) values (703, 11, '2024-03-06', '2024', 'V4', 2, 1, 0.75)"},
         "delete from pagoadel where idvalepagoadel = 703",
         {row("ELIMINAR", "pagoadel",
              "idValePagoAdel=703, id Mes Año:11, Fecha=2024-03-06, Año=2024, Vale=V4, "
              "id Lector=2, Cantidad=1, Importe=0.75, En proceso=true")}},

        // pagoadel_contrato
        {"voucher line insert",
         {},
         "insert into pagoadel_contrato (idvalepagoadel, contrato, pagado) values (700, 101, 1.50)",
         {row("INSERTAR", "pagoadel_contrato", "idValePagoAdel=700, Contrato:101, Pagado=1.50")}},
        {"voucher line amount",
         {},
         "update pagoadel_contrato set pagado = 6 where idvalepagoadel = 700",
         {row("MODIFICAR", "pagoadel_contrato", "id Vale Pago:700, Pagado=5.25 cambiado por 6")}},
        {"voucher line delete",
         {},
         "delete from pagoadel_contrato where idvalepagoadel = 700",
         {row("ELIMINAR", "pagoadel_contrato", "idValePagoAdel=700, Contrato:100, Pagado=5.25")}},

        // recibo
        {"receipt insert writes nothing",
         {},
         "insert into recibo (idrecibo, idmesano, contrato, folio) values (902, 11, 100, 'F2')",
         {}},
        {"every listed column of a receipt",
         {},
         "update recibo set tipofacturado = '2', importeacu = 3.5, importealc = 1, "
         "idactaentrega = 600, idvalepagorec = 5, idcancelacion = 800, folio = 'F1' "
         "where idrecibo = 900",
         {row("MODIFICAR", "recibo",
              "idRecibo:900, id Mes Año=10, Contrato=100, Folio=F1, Tipo facturado=1, "
              "cambiado por 2"),
          row("MODIFICAR", "recibo",
              "idRecibo:900, id Mes Año=10, Contrato=100, Folio=F1, Importe acueducto=3.00, "
              "cambiado por 3.5"),
          row("MODIFICAR", "recibo",
              "idRecibo:900, id Mes Año=10, Contrato=100, Folio=F1, Importe alcantarillado=0.90, "
              "cambiado por 1"),
          row("MODIFICAR", "recibo",
              "idRecibo:900, id Mes Año=10, Contrato=100, Folio=F1, ID Acta de entrega=0, "
              "cambiado por 600"),
          row("MODIFICAR", "recibo",
              "idRecibo:900, id Mes Año=10, Contrato=100, Folio=F1, id Vale pago rec.=0, "
              "cambiado por 5"),
          row("MODIFICAR", "recibo",
              "idRecibo:900, id Mes Año=10, Contrato=100, Folio=F1, ID Cancelación=0, "
              "cambiado por 800")}},
        {"receipt without folio: null text",
         {},
         "update recibo set importeacu = 2 where idrecibo = 901",
         {row("MODIFICAR", "recibo", std::nullopt)}},
        {"receipt delete under the application role writes nothing",
         {},
         "delete from recibo where idrecibo = 900",
         {}},
        {"receipt delete under another role",
         {"create role \"Cobrador Sur\" superuser", "set local role \"Cobrador Sur\""},
         "delete from recibo where idrecibo = 900",
         {as("Cobrador Sur",
             row("ELIMINAR", "recibo", "idRecibo:900, id Mes Año=10, Contrato=100, Folio=F1"))}},
        {"receipt delete under a role that differs from the application role in case only",
         {"create role tarvo superuser", "set local role tarvo"},
         "delete from recibo where idrecibo = 900",
         {as("tarvo",
             row("ELIMINAR", "recibo", "idRecibo:900, id Mes Año=10, Contrato=100, Folio=F1"))}},

        // recibo_cancelacion
        {"cancellation insert",
         {},
         "insert into recibo_cancelacion (idcancelacion, idmesano, fecha, ano, acta, iddirectivo) "
         "values (801, 10, '2024-03-02', '2024', 'A2', 1)",
         {row("INSERTAR", "recibo_cancelacion",
              "ID Cancelación:801, Mes Año=1/2024, Fecha=2024-03-02, Acta=A2, Directivo=Marta, "
              "Cantidad=0, Importe=0")}},
        {"cancellation in a month without month number: null text",
         {},
         "insert into recibo_cancelacion (idcancelacion, idmesano, fecha, ano, acta, iddirectivo) "
         "values (802, 12, '2024-03-02', '2024', 'A3', 1)",
         {row("INSERTAR", "recibo_cancelacion", std::nullopt)}},
        {"every listed column of a cancellation",
         {},
         "update recibo_cancelacion set fecha = '2024-03-05', acta = 'A9', iddirectivo = 2, "
         "cantidad = 2, importe = 4, ano = '2025', enproceso = false where idcancelacion = 800",
         {row("MODIFICAR", "recibo_cancelacion",
              "ID Cancelación:800, Mes Año=1/2024, Fecha=2024-03-01, cambiado por=2024-03-05"),
          row("MODIFICAR", "recibo_cancelacion",
              "ID Cancelación:800, Mes Año=1/2024, Acta=A1, cambiado por=A9"),
          row("MODIFICAR", "recibo_cancelacion",
              "ID Cancelación:800, Mes Año=1/2024, Directivo=Marta, cambiado por=Rosa"),
          row("MODIFICAR", "recibo_cancelacion",
              "ID Cancelación:800, Mes Año=1/2024, Cantidad=1, cambiado por=2"),
          row("MODIFICAR", "recibo_cancelacion",
              "ID Cancelación:800, Mes Año=1/2024, Importe=3.90, cambiado por=4")}},
        {"cancellation delete",
         {},
         "delete from recibo_cancelacion where idcancelacion = 800",
         {row("ELIMINAR", "recibo_cancelacion",
              "ID Cancelación:800, Mes Año=1/2024, Fecha=2024-03-01, Acta=A1, Directivo=Marta, "
              "Cantidad=1, Importe=3.90")}},

        // recibo_entrega
        {"delivery insert",
         {},
         "insert into recibo_entrega (idactaentrega, idlector, fecha) values (602, 2, "
         "'2024-02-11')",
         {row("INSERTAR", "recibo_entrega",
              "ID Acta entrega:602, Lector=Luis, Fecha=2024-02-11, Cantidad=0, Importe=0")}},
        {"delivery without reader: null text",
         {},
         "insert into recibo_entrega (idactaentrega, idlector, fecha) "
         "values (601, null, '2024-02-11')",
         {row("INSERTAR", "recibo_entrega", std::nullopt)}},
        {"every listed column of a delivery",
         {},
         "update recibo_entrega set idlector = 2, fecha = '2024-02-12', cantidad = 5, "
         "importe = 12.5, enproceso = false where idactaentrega = 600",
         {row("MODIFICAR", "recibo_entrega",
              "ID Acta entrega:600, Lector=Pedro, Cambiado por Luis"),
          row("MODIFICAR", "recibo_entrega",
              "ID Acta entrega:600, Fecha=2024-02-10, Cambiado por 2024-02-12"),
          row("MODIFICAR", "recibo_entrega", "ID Acta entrega:600, Cantidad=4, Cambiado por 5"),
          row("MODIFICAR", "recibo_entrega",
              "ID Acta entrega:600, Importe=12.00, Cambiado por 12.5")}},
        {"delivery delete",
         {},
         "delete from recibo_entrega where idactaentrega = 600",
         {row("ELIMINAR", "recibo_entrega",
              "ID Acta entrega:600, Lector=Pedro, Fecha=2024-02-10, Cantidad=4, Importe=12.00")}},

        // ruta
        {"route insert shows its flags bare",
         {},
         "insert into ruta (idruta, paralizada, procesado, paralizadoalc) "
         "values (3, true, false, false)",
         {row("INSERTAR", "ruta",
              "idruta:3, Paralizada=true, Procesado=false, Alcantarillado paralizado=false")}},
        {"route insert with a null flag: null text",
         {},
         "insert into ruta (idruta, paralizada) values (4, null)",
         {row("INSERTAR", "ruta", std::nullopt)}},
        {"route update shows no route number",
         {},
         "update ruta set paralizada = true, procesado = true, paralizadoalc = true "
         "where idruta = 1",
         {row("MODIFICAR", "ruta", "Paralizada=false cambiado por true"),
          row("MODIFICAR", "ruta", "Procesado=false cambiado por true"),
          row("MODIFICAR", "ruta", "Alcantarillado paralizado=false cambiado por true")}},
        {"route delete shows its flags quoted",
         {"insert into ruta (idruta, paralizada, procesado, paralizadoalc) "
          "values (5, true, false, true)"},
         "delete from ruta where idruta = 5",
         {row("ELIMINAR", "ruta",
              "idruta:5, Paralizada='true', Procesado='false', "
              "Alcantarillado paralizado='true'")}},

        // tipometro
        {"meter type insert",
         {},
         "insert into tipometro (idtipometro, modelo, diametro, digitosenteros, mesesvidautil) "
         "values (3, 'M3', 25, 4, 48)",
         {row("INSERTAR", "tipometro",
              "id Tipo metro=3, Modelo:M3, Diámetro=25, Digitos enteros=4, "
              "Meses de vida util=48")}},
        {"meter type without model: null text",
         {},
         "insert into tipometro (idtipometro) values (4)",
         {row("INSERTAR", "tipometro", std::nullopt)}},
        {"every listed column of a meter type",
         {},
         "update tipometro set modelo = 'M7', diametro = 20, digitosenteros = 6, "
         "mesesvidautil = 72 where idtipometro = 1",
         {row("MODIFICAR", "tipometro", "id Tipo metro=1, Modelo:M1, cambiado por M7"),
          row("MODIFICAR", "tipometro", "id Tipo metro=1, Diametro:15, cambiado por 20"),
          row("MODIFICAR", "tipometro", "id Tipo metro=1, Dígitos enteros:5, cambiado por 6"),
          row("MODIFICAR", "tipometro",
              "id Tipo metro=1, Meses de vida útil:60, cambiado por 72")}},
        {"meter type delete",
         {},
         "delete from tipometro where idtipometro = 2",
         {row("ELIMINAR", "tipometro",
              "id Tipo metro=2, Modelo:M2, Diámetro=20, Digitos enteros=6, "
              "Meses de vida util=72")}},

        // usuario (the roles are checked elsewhere)
        {"any user update is a password change",
         {},
         "update usuario set clave = 'otra' where usuario = 'Administrador'",
         {row("MODIFICAR", "usuario", "usuario= Administrador: Cambio de contraseña")}},
    };
}

// Shared fixture: the upgraded Corsal with its billing rows is built once per suite, and each test
// gets its own Tarvo connection.
class AuditTrailTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // Drops, if present, the three roles the cases create, before Corsal is recreated, so both
        // the roles and whatever they own in the old Corsal are gone.
        dropRoles({"Cobrador Sur", "tarvo", "aud_rol_de_nombre_largo"});
        installUpgradedCorsal();
        auto c = connectTarvo();
        // Run without begin, so each insert commits on its own and every later transaction starts
        // from these rows.
        for (const char* sql : kBillingRows) c->execute(sql);
    }

    // gtest builds a new fixture object for each test, so conn_ never outlives one test.
    void SetUp() override { conn_ = connectTarvo(); }

    std::unique_ptr<platform::OdbcConnection> conn_;
};

// Every case runs in its own transaction on the one connection and is rolled back, so cases see
// only the committed billing rows, never each other's changes.
TEST_F(AuditTrailTest, EachAuditedChangeWritesItsRowsAndEmptiesTheTransitTable) {
    auto& c = *conn_;
    // An SQL expression, not a query: it is spliced into currval(...) below.
    const std::string transitSequence = "pg_get_serial_sequence('bitacora', 'id')";
    // The log's serial is looked up once by name, and the query reading its last_value is kept for
    // the before and after comparison.
    const std::string logSequence =
        "select last_value from " +
        *queryValue(c, "select pg_get_serial_sequence('usuario_bitacora', 'id')");
    for (const auto& audit : auditCases()) {
        SCOPED_TRACE(audit.name);
        c.begin();
        try {
            for (const auto& sql : audit.before) c.execute(sql);
            // Taken after the before statements, so any rows those write fall at or below this id
            // and are not compared.
            const long before = lastLogId(c);
            // The log serial's value before the change, to show that the copy draws no ids from
            // it.
            const auto logSequenceBefore = queryValue(c, logSequence);
            c.execute(audit.statement);

            // Compared whole, so a missing, extra or reordered row fails the case, and the LogRow
            // printer shows both lists.
            EXPECT_EQ(logRowsAfter(c, before), audit.expected);
            // After each change, even one that logs nothing, bitacora must hold no rows.
            EXPECT_EQ(rowCount(c, "bitacora"), 0);
            // The copy keeps the ids that bitacora's serial gave and leaves the log's own
            // serial alone; every row of the transaction carries its start time.
            EXPECT_EQ(queryValue(c, logSequence), logSequenceBefore);
            // The id and time checks run only when rows are expected; with none, currval could
            // fail in a session that has not yet drawn from bitacora's serial.
            if (!audit.expected.empty()) {
                // Each new row is tagged misma when its fecha equals now(), which in PostgreSQL is
                // the start time of the current transaction.
                const auto ids =
                    queryRows(c,
                              "select id, case when fecha = now() then 'misma' else 'otra' end "
                              "from usuario_bitacora where id > " +
                                  std::to_string(before) + " order by id");
                // currval is the last id this session drew from bitacora's serial, so the copied
                // rows must be the highest ids, consecutive, ending there.
                const long last =
                    std::stol(*queryValue(c, "select currval(" + transitSequence + ")"));
                // ASSERT ends the test on a count mismatch, so the index loop below never runs
                // past the rows.
                ASSERT_EQ(ids.size(), audit.expected.size());
                for (std::size_t i = 0; i < ids.size(); ++i) {
                    // With three rows and currval 57, i = 0, 1, 2 expect 57 - 2, 57 - 1 and 57,
                    // that is ids 55, 56 and 57.
                    EXPECT_EQ(std::stol(*ids[i][0]), last - static_cast<long>(ids.size() - 1 - i));
                    EXPECT_EQ(ids[i][1], "misma");
                }
            }
        } catch (...) {
            // A thrown error still rolls the transaction back before propagating, so the
            // connection is not left inside the case's transaction.
            c.rollback();
            throw;
        }
        // The rollback also undoes the before statements, including an added causas column or a
        // created role, so the next case starts from the suite's committed state.
        c.rollback();
    }
}

// Reads back a detail text whose labels hold ú and ó and expects each as one byte, the
// Windows-1252 form, not the two-byte UTF-8 form.
TEST_F(AuditTrailTest, AccentedLabelsAreStoredAsWindows1252) {
    auto& c = *conn_;
    c.begin();
    c.execute(
        "insert into contrato (idruta, contrato, nucleo, nombre, direccion, npersonas, servacu, "
        "servalc) values (1, 105, 'N5', 'Eva', 'Calle 5', 1, 'S', 'S')");
    // Queried inside the transaction, before the rollback removes the row.
    auto result = c.query(
        "select detalles from usuario_bitacora where tabla = 'contrato' and "
        "contrato = 105");
    // Rolled back before any assertion, so a failing ASSERT cannot leave the transaction open.
    c.rollback();
    // The single insert must give exactly one contrato row for contract 105.
    ASSERT_EQ(result.recordCount(), 1u);
    // The literal is split after \xFA because a hex escape takes every hex digit that follows:
    // \xFAcleo would read the c as part of the escape.
    EXPECT_EQ(result.rows()[0][0],
              "Contrato:105, Ruta=1, N\xFA"
              "cleo=N5, Nombre=Eva, Direcci\xF3n=Calle 5");
}

// A statement run without begin commits together with its audit rows; one rolled back takes its
// audit rows with it.
TEST_F(AuditTrailTest, CommittedChangesStayLoggedAndRolledBackOnesLeaveNoTrace) {
    auto& c = *conn_;
    const long start = lastLogId(c);
    // Committed at once; route 2 stays processed for the rest of the suite.
    c.execute("update ruta set procesado = true where idruta = 2");
    EXPECT_EQ(logRowsAfter(c, start),
              (std::vector<LogRow>{tarvoRow("MODIFICAR", "ruta", std::nullopt,
                                            "Procesado=false cambiado por true")}));
    // The transit table is empty after a committed change too, not only inside the rolled back
    // cases.
    EXPECT_EQ(rowCount(c, "bitacora"), 0);

    // The id after the committed change; the rollback below must bring the log back to exactly
    // here.
    const long committed = lastLogId(c);
    c.begin();
    // Two audited changes in one transaction, on two tables.
    c.execute("update ruta set procesado = false where idruta = 2");
    c.execute("update contrato set nombre = 'Otro' where contrato = 101");
    // Inside the transaction the rows of both changes are already visible on this connection.
    EXPECT_EQ(logRowsAfter(c, committed).size(), 2u);
    c.rollback();
    // After the rollback the log ends where it did and holds nothing above that id.
    EXPECT_EQ(lastLogId(c), committed);
    EXPECT_EQ(rowCount(c, "usuario_bitacora where id > " + std::to_string(committed)), 0);
    // The audited change is gone as well: contract 101 keeps the name from the billing rows.
    EXPECT_EQ(queryValue(c, "select nombre from contrato where contrato = 101"), "Bea");
}

// A failing audit row fails the change that it audits.
TEST_F(AuditTrailTest, AnAuditRowThatDoesNotFitFailsTheChange) {
    // A change whose audit row cannot be stored, and the statements that prepare it inside the
    // transaction.
    struct Failure {
        std::string name;
        std::vector<std::string> before;
        std::string statement;
    };
    // Both overflow the log, not the changed table: causas is made text so the 300 characters fit
    // metro_roto, and the role name has 23 characters; each statement must fail with SQLSTATE
    // 22001, string data right truncation.
    const std::vector<Failure> failures{
        {"detail text longer than 250 characters",
         {"alter table metro_roto add column causas text"},
         "insert into metro_roto (idmetro, idmesanoini, idmesanofin, causas) "
         "values (500, 10, 11, repeat('x', 300))"},
        {"role name longer than 20 characters",
         {"create role aud_rol_de_nombre_largo superuser",
          "set local role aud_rol_de_nombre_largo"},
         "update contrato set nombre = 'Zoe' where contrato = 101"},
    };
    auto& c = *conn_;
    // Taken before any failure; since every failing transaction is rolled back, the log must end
    // at this id again.
    const long start = lastLogId(c);
    // Each failure runs in its own transaction, so the aborted state left by the first cannot
    // reach the second.
    for (const auto& failure : failures) {
        SCOPED_TRACE(failure.name);
        c.begin();
        for (const auto& sql : failure.before) c.execute(sql);
        EXPECT_TRUE(refused(c, failure.statement, "22001"));
        // A failed statement aborts the PostgreSQL transaction, so the rollback is needed before
        // the next case can begin.
        c.rollback();
    }
    // Neither the audit row nor the change survived: no new log row, no metro_roto row for meter
    // 500, and contract 101 still named Bea.
    EXPECT_EQ(lastLogId(c), start);
    EXPECT_EQ(rowCount(c, "metro_roto where idmetro = 500"), 0);
    EXPECT_EQ(queryValue(c, "select nombre from contrato where contrato = 101"), "Bea");
}

}  // namespace
}  // namespace crearbd::test
