// The upgrade of Corsal, Exportar and Empres run once and then again: the catalog after
// each run is the structure that the scripts define, the second run changes no structure,
// the rebuilt columns and the options table are reset, and the role "Administrador" logs
// in with the role password.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "upgrade_support.h"

namespace crearbd::test {
namespace {

// The shape every table of Corsal checked by sameTable must have after the upgrade: name, columns
// in order, constraints as "name: definition" and index definitions as the catalog prints them.
std::vector<TableShape> corsalUpgradeTables() {
    // Shorthand for a nullable character varying column with no length.
    const auto text = [](const std::string& name) { return nullable(name, "character varying"); };
    // Empty braces mean the table must have no constraints or no indexes.
    std::vector<TableShape> tables{
        {"ex_contrato", officeContractShape(), {}, {}},
        {"ex_metro", officeMeterShape(), {}, {}},
        {"ex_tipometro",
         meterTypeShape(),
         {"ex_tipometro_pkey: PRIMARY KEY (idtipometro)"},
         {"CREATE UNIQUE INDEX ex_tipometro_pkey ON public.ex_tipometro USING btree "
          "(idtipometro)"}},
        {"metro_lectura",
         {text("contrato"), text("roto"), nullable("nombre", "character varying(35)"),
          nullable("direccion", "character varying(30)"), text("consumo"), text("sector"),
          text("dh2"), text("barra"), text("lecturaactual"), text("lecturaanterior"),
          text("npersonas")},
         {},
         {}},
        {"usuario_bitacora", logShape("usuario_bitacora"), {}, {}},
        {"contrato_tmp", contractShape(), {}, {}},
        {"tipo_usuario_opciones",
         {required("idtipo", "character varying(1)"), required("idopcion", "smallint"),
          nullable("nivel1", "smallint"), nullable("nivel2", "smallint"),
          nullable("boton", "smallint"), nullable("si", "boolean")},
         {"tipo_usuario_opciones_idx: PRIMARY KEY (idtipo, idopcion)"},
         {"CREATE UNIQUE INDEX tipo_usuario_opciones_idx ON public.tipo_usuario_opciones USING "
          "btree (idtipo, idopcion)"}},
        {"e_acu_met_tmp", statisticsShape(true), {}, {}},
        {"e_acu_met_par_tmp", statisticsShape(true), {}, {}},
        {"e_acu_met_roto_tmp", statisticsShape(true), {}, {}},
        {"e_acu_nomet_par_tmp", statisticsShape(false), {}, {}},
        {"e_acu_nomet_tmp", statisticsShape(false), {}, {}},
        {"e_alc_par_tmp", statisticsShape(false), {}, {}},
        {"e_alc_tmp", statisticsShape(false), {}, {}},
        {"e_ventas_tmp",
         {required("idruta", "smallint"), required("idmesano", "smallint"),
          nullable("contacu", "integer"), nullable("npersacu", "integer"),
          nullable("importeacu", "numeric"), nullable("contalc", "integer"),
          nullable("npersalc", "integer"), nullable("importealc", "numeric")},
         {},
         {}},
        {"ruta_mes_tmp", routeMonthShape(), {}, {}},
        {"tmp_contrato", contractShape(), {}, {}},
        {"bitacora",
         logShape("bitacora"),
         {},
         {"CREATE INDEX bitacora_idx ON public.bitacora USING btree (id)"}},
        {"consumo_estado",
         {required("idruta", "smallint"), nullable("consumo", "integer", "0"),
          nullable("noconsumo", "integer", "0"), nullable("unalectura", "integer", "0"),
          nullable("total", "integer", "0"), nullable("rotos", "integer", "0")},
         {},
         {"CREATE INDEX consumo_estado_idx ON public.consumo_estado USING btree (idruta)"}},
        {"contra",
         {nullable("contrato", "integer"), required("servacu", "character varying(1)"),
          required("servalc", "character varying(1)"),
          required("tipofacturado", "character varying(1)", "0"),
          nullable("cerrado", "boolean", "false"), nullable("idmetro", "integer"),
          nullable("importe", "numeric"), nullable("paralizada", "boolean")},
         {},
         {}},
        {"metro_doble",
         {required("idmetro", "integer"), required("idmesanoini", "smallint"),
          required("contrato", "integer"), required("idtipometro", "smallint"),
          nullable("numeroserie", "character varying(15)"), nullable("fechainst", "date"),
          required("idmesanofin", "smallint", "0"), nullable("lecturaactual", "integer"),
          nullable("lecturaanterior", "integer"), required("consumo", "numeric", "0"),
          required("npersonasanterior", "smallint", "0"), required("importe", "numeric", "0"),
          nullable("roto", "boolean", "false"), required("mesesroto", "smallint", "0")},
         {},
         {}},
        {"metro_causas",
         {required("id", "integer", "nextval('metro_causas_id_seq'::regclass)"),
          nullable("causa", "character varying(30)")},
         {},
         {}},
        {"ruta_mes_facturado", routeMonthShape(), {}, {}},
        {"useractual",
         {required("id", "integer", "nextval('useractual_id_seq'::regclass)"),
          nullable("useractual", "character varying(20)"),
          nullable("clave", "character varying(50)")},
         {},
         {}},
        {"suma_consumo",
         {nullable("contrato", "integer"), nullable("idmetro", "integer"),
          nullable("consumo", "real")},
         {},
         {}},
        {"pago_recibo",
         {nullable("idruta", "integer"), nullable("total_recibos", "numeric"),
          nullable("total_importe", "numeric"), nullable("recibos_pagados", "numeric"),
          nullable("importe_pagado", "numeric"), nullable("recibos_pendientes", "numeric"),
          nullable("importe_pendiente", "numeric")},
         {},
         {"CREATE INDEX pago_recibo_idx ON public.pago_recibo USING btree (idruta)"}},
    };
    return tables;
}

// The options table of the user types: option, nivel1, nivel2, boton, and whether the
// types "1" and "2" may use it.
struct Option {
    int option, level1, level2, button;
    bool type1, type2;
};
// Rows in option order, which expectedOptionRows relies on; option 6 is denied to both types and
// option 7 only to type "2".
const Option kOptions[] = {
    {1, 0, 0, 0, true, true},   {2, 0, 1, 1, true, true},   {3, 0, 2, 2, true, true},
    {4, 0, 3, 3, true, true},   {5, 0, 4, 4, true, true},   {6, 0, 5, 5, false, false},
    {7, 1, 0, 7, true, false},  {8, 1, 1, 8, true, true},   {9, 1, 2, 9, true, true},
    {10, 1, 3, 10, true, true}, {11, 1, 4, 11, true, true}, {12, 1, 5, 12, true, true},
    {13, 1, 6, 13, true, true}, {14, 1, 8, 15, true, true}, {15, 2, 0, 17, true, true},
    {16, 2, 1, 18, true, true}, {17, 2, 2, 19, true, true}, {18, 2, 3, 20, true, true},
    {19, 2, 4, 21, true, true}, {20, 2, 5, 22, true, true}, {21, 2, 6, 23, true, true},
    {22, 2, 7, 24, true, true},
};

// The 44 rows the options table must hold, as text: all 22 options for type "1", then the same for
// "2", matching the query ordered by idtipo and idopcion.
std::vector<Row> expectedOptionRows() {
    std::vector<Row> rows;
    for (const std::string type : {"1", "2"}) {
        for (const auto& o : kOptions) {
            // The last column is the si flag, "true" or "false" as the query's ::text prints it.
            const bool allowed = type == "1" ? o.type1 : o.type2;
            rows.push_back({type, std::to_string(o.option), std::to_string(o.level1),
                            std::to_string(o.level2), std::to_string(o.button),
                            allowed ? "true" : "false"});
        }
    }
    return rows;
}

// Values written into the columns that every run rebuilds, and rows that must survive.
void writeBeforeFirstRun() {
    // Corsal gets one contract with servacu 'S' and servalc 'P' but other values in servacu1 and
    // servalc1, a route marked paralizadoalc and a ruta_mes row with 5 and 6, all of which the run
    // must reset.
    auto corsal = connectSuperuser("Corsal");
    corsal->execute(
        "insert into tipometro (idtipometro) values (1);"
        "insert into ruta (idruta, paralizadoalc) values (1, true);"
        "insert into contrato (idruta, contrato, nombre, direccion, npersonas, servacu, "
        "servalc, servacu1, servalc1) values (1, 10, 'Ana', 'Calle 1', 2, 'S', 'P', 'X', 'Y');"
        "insert into metro (idmetro, idmesanoini, contrato, idtipometro) values (100, 1, 10, 1);"
        "insert into mesano (idmesano, idmes, ano) values (1, 1, '2024');"
        "insert into ruta_mes (idruta, idmesano, contacures, npersacures) values (1, 1, 5, 6);");
    // The same 5 and 6 in Exportar's ex_oficinames, for the same reset check.
    auto exportar = connectSuperuser("Exportar");
    exportar->execute(
        "insert into ex_idoficinames (idoficina, idmesano) values (1, 1);"
        "insert into ex_oficinames (idoficina, idruta, idmesano, contacures, npersacures) "
        "values (1, 1, 1, 5, 6);");
    // Empres needs the chain empresa, ueb, municipio and oficina before its oficinames row can be
    // written.
    auto empres = connectSuperuser("Empres");
    empres->execute(
        "insert into empresa (idempresa) values (1);"
        "insert into ueb (idueb, idempresa, ueb) values (1, 1, 'U');"
        "insert into municipio (idmunicipio, idueb, municipio) values (1, 1, 'M');"
        "insert into oficina (idoficina, idmunicipio) values (1, 1);"
        "insert into mesano (idmesano, idmes, ano) values (1, 1, '2024');"
        "insert into oficinames (idoficina, idruta, idmesano, contacures, npersacures) "
        "values (1, 1, 1, 5, 6);");
}

// Dirties the rebuilt columns again with other values (7 and 8), alters the options table in three
// ways, and adds rows to usuario_bitacora and metro_causas that the second run must keep.
void writeBetweenRuns() {
    auto corsal = connectSuperuser("Corsal");
    corsal->execute(
        "update contrato set servacu1 = 'X', servalc1 = 'Y';"
        "update metro set causa = 'rota';"
        "update ruta set paralizadoalc = true;"
        "update ruta_mes set contacures = 7, npersacures = 8;"
        "update tipo_usuario_opciones set si = not si, nivel1 = 9 where idopcion = 6;"
        "delete from tipo_usuario_opciones where idtipo = '2' and idopcion = 22;"
        "insert into tipo_usuario_opciones values ('3', 1, 0, 0, 0, true);"
        "insert into usuario_bitacora (fecha, usuario, accion) values (now(), 'ana', 'X');"
        "insert into metro_causas (causa) values ('golpe');");
    auto exportar = connectSuperuser("Exportar");
    exportar->execute("update ex_oficinames set contacures = 7, npersacures = 8;");
    auto empres = connectSuperuser("Empres");
    empres->execute("update oficinames set contacures = 7, npersacures = 8;");
}

// Holds after either run: the rebuilt columns hold their reset values whatever was written before.
void expectRebuiltColumnsReset() {
    auto corsal = connectSuperuser("Corsal");
    // servacu1 and servalc1 end equal to servacu and servalc ('S', 'P'), not the 'X' and 'Y'
    // written before.
    EXPECT_EQ(queryRows(*corsal, "select servacu1, servalc1 from contrato"),
              (std::vector<Row>{{"S", "P"}}));
    EXPECT_EQ(queryRows(*corsal, "select causa from metro"), (std::vector<Row>{{std::nullopt}}));
    // Cast to text so the boolean compares as "false".
    EXPECT_EQ(queryRows(*corsal, "select paralizadoalc::text from ruta"),
              (std::vector<Row>{{"false"}}));
    EXPECT_EQ(queryRows(*corsal, "select contacures, npersacures from ruta_mes"),
              (std::vector<Row>{{"0", "0"}}));
    // Exactly the 44 expected rows: the type "3" row must be gone and option 6 and the deleted row
    // restored.
    EXPECT_EQ(queryRows(*corsal,
                        "select idtipo, idopcion::text, nivel1::text, nivel2::text, "
                        "boton::text, si::text from tipo_usuario_opciones "
                        "order by idtipo, tipo_usuario_opciones.idopcion"),
              expectedOptionRows());
    auto exportar = connectSuperuser("Exportar");
    EXPECT_EQ(queryRows(*exportar, "select contacures, npersacures from ex_oficinames"),
              (std::vector<Row>{{"0", "0"}}));
    auto empres = connectSuperuser("Empres");
    EXPECT_EQ(queryRows(*empres, "select contacures, npersacures from oficinames"),
              (std::vector<Row>{{"0", "0"}}));
}

// freshTables are the Corsal tables before any upgrade; the tables after must be those plus the
// upgrade's tables, each of the expected shape, and nothing more.
void expectCorsalStructure(const std::vector<std::string>& freshTables) {
    auto c = connectSuperuser("Corsal");
    const auto upgradeTables = corsalUpgradeTables();
    std::set<std::string> expectedNames(freshTables.begin(), freshTables.end());
    for (const auto& table : upgradeTables) {
        EXPECT_TRUE(sameTable(*c, table));
        expectedNames.insert(table.name);
    }
    // Nothing else: the scratch tables of the billing-type correction are gone.
    EXPECT_EQ(tablesOf(*c), std::vector<std::string>(expectedNames.begin(), expectedNames.end()));
    // The rebuilt columns come last in each table, with their types and defaults.
    EXPECT_EQ(lastColumns(*c, "contrato", 2),
              (std::vector<Column>{nullable("servacu1", "character varying(1)"),
                                   nullable("servalc1", "character varying(1)")}));
    EXPECT_EQ(lastColumns(*c, "metro", 1),
              (std::vector<Column>{nullable("causa", "character varying(30)")}));
    EXPECT_EQ(lastColumns(*c, "ruta", 1),
              (std::vector<Column>{nullable("paralizadoalc", "boolean", "false")}));
    EXPECT_EQ(lastColumns(*c, "ruta_mes", 2),
              (std::vector<Column>{required("contacures", "integer", "0"),
                                   required("npersacures", "integer", "0")}));
    // A statistics target of 0 is expected on consumo_estado.idruta.
    EXPECT_EQ(queryValue(*c,
                         "select attstattarget::text from pg_attribute where attrelid = "
                         "'consumo_estado'::regclass and attname = 'idruta'"),
              "0");
    // relkind 'S' lists sequences: exactly these four in public, each owned by Tarvo.
    EXPECT_EQ(queryRows(*c,
                        "select c.relname, pg_get_userbyid(c.relowner) from pg_class c join "
                        "pg_namespace n on n.oid = c.relnamespace where n.nspname = 'public' "
                        "and c.relkind = 'S' order by 1"),
              (std::vector<Row>{{"bitacora_id_seq", "Tarvo"},
                                {"metro_causas_id_seq", "Tarvo"},
                                {"useractual_id_seq", "Tarvo"},
                                {"usuario_bitacora_id_seq", "Tarvo"}}));
}

// Exportar's contract and meter tables get no keys; only ex_tipometro has a primary key.
void expectExportarStructure() {
    auto c = connectSuperuser("Exportar");
    // The exchange tables keep the shape the schema gave them: no keys are added.
    EXPECT_TRUE(sameTable(*c, {"ex_contrato", officeContractShape(), {}, {}}));
    EXPECT_TRUE(sameTable(*c, {"ex_metro", officeMeterShape(), {}, {}}));
    EXPECT_TRUE(
        sameTable(*c, {"ex_tipometro",
                       meterTypeShape(),
                       {"ex_tipometro_pkey: PRIMARY KEY (idtipometro)"},
                       {"CREATE UNIQUE INDEX ex_tipometro_pkey ON public.ex_tipometro USING "
                        "btree (idtipometro)"}}));
    // ex_oficinames ends with the two rebuilt columns, integer, not null, default 0.
    EXPECT_EQ(lastColumns(*c, "ex_oficinames", 2),
              (std::vector<Column>{required("contacures", "integer", "0"),
                                   required("npersacures", "integer", "0")}));
}

// Empres gets primary keys on contrato (office, contract), metro (office, contract, meter) and
// tipometro.
void expectEmpresStructure() {
    auto c = connectSuperuser("Empres");
    EXPECT_TRUE(sameTable(*c, {"contrato",
                               officeContractShape(),
                               {"contrato_pkey: PRIMARY KEY (idoficina, contrato)"},
                               {"CREATE UNIQUE INDEX contrato_pkey ON public.contrato USING btree "
                                "(idoficina, contrato)"}}));
    std::vector<Column> meter = officeMeterShape();
    EXPECT_TRUE(sameTable(*c, {"metro",
                               meter,
                               {"metro_pkey: PRIMARY KEY (idoficina, contrato, idmetro)"},
                               {"CREATE UNIQUE INDEX metro_pkey ON public.metro USING btree "
                                "(idoficina, contrato, idmetro)"}}));
    EXPECT_TRUE(
        sameTable(*c, {"tipometro",
                       meterTypeShape(),
                       {"tipometro_pkey: PRIMARY KEY (idtipometro)"},
                       {"CREATE UNIQUE INDEX tipometro_pkey ON public.tipometro USING btree "
                        "(idtipometro)"}}));
    // tipometro is present but holds no rows.
    EXPECT_EQ(rowCount(*c, "tipometro"), 0);
    EXPECT_EQ(lastColumns(*c, "oficinames", 2),
              (std::vector<Column>{required("contacures", "integer", "0"),
                                   required("npersacures", "integer", "0")}));
}

// The oid of Administrador only if it can log in, has every listed privilege and no expiry;
// otherwise an empty string, which the test treats as failure.
std::string administradorOid() {
    auto c = connectSuperuser("postgres");
    return queryValue(*c,
                      "select oid::text from pg_roles where rolname = 'Administrador' and "
                      "rolcanlogin and rolsuper and rolinherit and rolcreatedb and "
                      "rolcreaterole and rolreplication and rolvaliduntil is null")
        .value_or("");
}

// Logs in to Corsal with the ClaveRol credential of the test set and checks the session user.
void expectAdministradorLogsIn() {
    std::unique_ptr<platform::OdbcConnection> c;
    ASSERT_NO_THROW(
        c = connectAs("Administrador", testCredentials().require("ClaveRol"), "Corsal"));
    EXPECT_EQ(queryValue(*c, "select current_user"), "Administrador");
}

// One catalogSnapshot per upgraded database, keyed by its name, to compare runs.
std::map<std::string, std::vector<std::string>> snapshots() {
    std::map<std::string, std::vector<std::string>> out;
    for (const char* name : {"Corsal", "Exportar", "Empres"}) {
        auto c = connectSuperuser(name);
        out[name] = catalogSnapshot(*c);
    }
    return out;
}

TEST(UpgradeStructure, FirstAndSecondRunLeaveTheDefinedStructure) {
    recreateUpgradeDatabases();
    std::vector<std::string> freshCorsalTables;
    {
        auto c = connectSuperuser("Corsal");
        freshCorsalTables = tablesOf(*c);
        // ex_tipometro starts owned by postgres in both Corsal and Exportar.
        ASSERT_EQ(ownerOf(*c, "ex_tipometro"), "postgres");
    }
    {
        auto c = connectSuperuser("Exportar");
        ASSERT_EQ(ownerOf(*c, "ex_tipometro"), "postgres");
    }
    // Must run before the first upgrade, so the first run already has values to reset.
    writeBeforeFirstRun();

    ASSERT_NO_THROW(runFullUpgrade());
    {
        SCOPED_TRACE("first run");
        expectCorsalStructure(freshCorsalTables);
        expectExportarStructure();
        expectEmpresStructure();
        expectRebuiltColumnsReset();
        expectAdministradorLogsIn();
    }
    // Taken after the first run's checks; the second run must reproduce every line of it.
    const auto afterFirst = snapshots();
    const std::string firstRole = administradorOid();
    ASSERT_FALSE(firstRole.empty());

    // Only data changes between runs, so any catalog difference comes from the second run itself.
    writeBetweenRuns();
    ASSERT_NO_THROW(runFullUpgrade());
    {
        SCOPED_TRACE("second run");
        expectCorsalStructure(freshCorsalTables);
        expectExportarStructure();
        expectEmpresStructure();
        expectRebuiltColumnsReset();
        expectAdministradorLogsIn();
        const auto afterSecond = snapshots();
        // Compared database by database so a failure names the database.
        for (const auto& [database, lines] : afterFirst) {
            EXPECT_EQ(afterSecond.at(database), lines) << database;
        }
        // The role is made anew on every run.
        const std::string secondRole = administradorOid();
        EXPECT_FALSE(secondRole.empty());
        // A different oid shows the role was dropped and created again rather than kept.
        EXPECT_NE(secondRole, firstRole);
        // Guarded tables keep their rows.
        auto c = connectSuperuser("Corsal");
        // The one row added between runs must survive; metro_causas must hold only the 'golpe' row
        // added then.
        EXPECT_EQ(rowCount(*c, "usuario_bitacora where usuario = 'ana'"), 1);
        EXPECT_EQ(rowCount(*c, "metro_causas"), 1);
    }
}

}  // namespace
}  // namespace crearbd::test
