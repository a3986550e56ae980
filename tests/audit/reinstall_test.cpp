// The audit trail as the upgrade installs it, once and again: the same functions and
// triggers each time, the privileges of the schema, the billing type correction of a later
// run logged like any other change, and the role password carried into the user trigger.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "audit_support.h"
#include "platform/credentials.h"
#include "scripts/script_catalog.h"

namespace crearbd::test {
namespace {

// Role name with a space in it. The password test creates it through a usuario row, and the suite
// drops it before and after so that a role left by an earlier run cannot change the outcome.
const char* const kRoleWithOddPassword = "Clave Nueva";

// name, table, timing and event, function: every trigger is a row trigger.
const std::vector<std::string> kTriggers{
    "del_contrato contrato after delete bit_contrato_del",
    "del_metro metro after delete bit_metro_del",
    "del_metro_consumo metro_consumo after delete bit_metro_consumo_del",
    "del_metro_roto metro_roto after delete bit_metro_roto",
    "del_pagoadel pagoadel after delete bit_pagoadel_del",
    "del_pagoadel_contrato pagoadel_contrato after delete bit_pagoadel_contrato_del",
    "del_recibo recibo after delete bit_recibo",
    "del_recibo_cancelacion recibo_cancelacion after delete bit_recibo_cancelacion",
    "del_recibo_entrega recibo_entrega after delete bit_recibo_entrega",
    "del_ruta ruta after delete bit_ruta_del",
    "del_tipometro tipometro after delete bit_tipometro",
    "del_user usuario after delete bit_user_del",
    "ins_bitacora bitacora after insert bit_bitacora_ins",
    "ins_contrato contrato before insert bit_contrato_ins",
    "ins_metro metro before insert bit_metro_ins",
    "ins_metro_consumo metro_consumo before insert bit_metro_consumo_ins",
    "ins_metro_roto metro_roto before insert bit_metro_roto",
    "ins_pagoadel pagoadel before insert bit_pagoadel_ins",
    "ins_pagoadel_contrato pagoadel_contrato before insert bit_pagoadel_contrato_ins",
    "ins_recibo_cancelacion recibo_cancelacion before insert bit_recibo_cancelacion",
    "ins_recibo_entrega recibo_entrega before insert bit_recibo_entrega",
    "ins_ruta ruta before insert bit_ruta_ins",
    "ins_tipometro tipometro before insert bit_tipometro",
    "ins_user usuario before insert bit_user_ins",
    "ins_usuario_bitacora usuario_bitacora after insert bit_usuario_bitacora_ins",
    "mod_contrato contrato before update bit_contrato_mod",
    "mod_metro metro before update bit_metro_mod",
    "mod_metro_consumo metro_consumo before update bit_metro_consumo_mod",
    "mod_metro_roto metro_roto before update bit_metro_roto",
    "mod_pagoadel pagoadel before update bit_pagoadel_mod",
    "mod_pagoadel_contrato pagoadel_contrato before update bit_pagoadel_contrato_mod",
    "mod_recibo recibo before update bit_recibo",
    "mod_recibo_cancelacion recibo_cancelacion before update bit_recibo_cancelacion",
    "mod_recibo_entrega recibo_entrega before update bit_recibo_entrega",
    "mod_ruta ruta before update bit_ruta_mod",
    "mod_tipometro tipometro before update bit_tipometro",
    "mod_user usuario before update bit_user_mod",
};

// Listed in the order that functions() returns them (order by p.proname). expectInstalled compares
// the two lists whole, so an extra or missing function in public fails the check.
const std::vector<std::string> kFunctions{
    "bit_bitacora_ins",
    "bit_contrato_del",
    "bit_contrato_ins",
    "bit_contrato_mod",
    "bit_metro_consumo_del",
    "bit_metro_consumo_ins",
    "bit_metro_consumo_mod",
    "bit_metro_del",
    "bit_metro_ins",
    "bit_metro_mod",
    "bit_metro_roto",
    "bit_pagoadel_contrato_del",
    "bit_pagoadel_contrato_ins",
    "bit_pagoadel_contrato_mod",
    "bit_pagoadel_del",
    "bit_pagoadel_ins",
    "bit_pagoadel_mod",
    "bit_recibo",
    "bit_recibo_cancelacion",
    "bit_recibo_entrega",
    "bit_ruta_del",
    "bit_ruta_ins",
    "bit_ruta_mod",
    "bit_tipometro",
    "bit_user_del",
    "bit_user_ins",
    "bit_user_mod",
    "bit_usuario_bitacora_ins",
};

// Keeps only the first field of each row, writing a SQL null as "NULL" so it can still be compared
// as text.
std::vector<std::string> column(const std::vector<Row>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.at(0).value_or("NULL"));
    return out;
}

// The functions of the schema public, each with what every audit function must be.
std::vector<std::string> functions(platform::OdbcConnection& c) {
    // One line for each function: name, owner, language, volatility, cost, argument count and
    // return type. A plain audit function reads "... Tarvo plpgsql v 100 0 trigger": volatile,
    // default cost 100, no arguments, returning trigger.
    return column(queryRows(
        c,
        "select p.proname || ' ' || pg_get_userbyid(p.proowner) || ' ' || l.lanname || ' ' || "
        "p.provolatile::text || ' ' || p.procost || ' ' || p.pronargs || ' ' || "
        "format_type(p.prorettype, null) from pg_proc p "
        "join pg_namespace n on n.oid = p.pronamespace join pg_language l on l.oid = p.prolang "
        "where n.nspname = 'public' order by p.proname"));
}

std::vector<std::string> triggers(platform::OdbcConnection& c) {
    // tgtype is a PostgreSQL bit set: 1 row-level, 2 before, 4 insert, 8 delete, 16 update. A
    // before-insert row trigger has 1 + 2 + 4 = 7, which gives "before insert". A trigger that is
    // statement-level, fires on more than one event (tgtype & 28 not a single bit) or is not
    // enabled with tgenabled 'O' gets a suffix, so it can never equal a kTriggers line. Internal
    // triggers, such as those behind foreign keys, are left out.
    return column(queryRows(
        c,
        "select t.tgname || ' ' || r.relname || ' ' || "
        "case when t.tgtype & 2 = 2 then 'before' else 'after' end || ' ' || "
        "case when t.tgtype & 4 = 4 then 'insert' when t.tgtype & 8 = 8 then 'delete' "
        "when t.tgtype & 16 = 16 then 'update' else '?' end || ' ' || p.proname || "
        "case when t.tgtype & 1 = 1 and t.tgtype & 28 in (4, 8, 16) and t.tgenabled = 'O' "
        "then '' else ' (not a plain row trigger)' end "
        "from pg_trigger t join pg_class r on r.oid = t.tgrelid join pg_proc p on p.oid = t.tgfoid "
        "where not t.tgisinternal order by t.tgname"));
}

std::vector<std::string> schemaPrivileges(platform::OdbcConnection& c) {
    // aclexplode yields one row per grantee and privilege. Grantee 0 is PUBLIC, which has no role
    // name.
    return column(queryRows(
        c,
        "select case when a.grantee = 0 then 'PUBLIC' else pg_get_userbyid(a.grantee) end "
        "|| ' ' || a.privilege_type from pg_namespace n, aclexplode(n.nspacl) a "
        "where n.nspname = 'public' order by 1"));
}

// Functions and triggers must match exactly. Schema privileges are only checked to be present, so
// grants beyond these six are allowed.
void expectInstalled(platform::OdbcConnection& c) {
    std::vector<std::string> expectedFunctions;
    for (const auto& name : kFunctions) {
        expectedFunctions.push_back(name + " Tarvo plpgsql v 100 0 trigger");
    }
    EXPECT_EQ(functions(c), expectedFunctions);
    EXPECT_EQ(triggers(c), kTriggers);
    const auto privileges = schemaPrivileges(c);
    for (const char* expected : {"PUBLIC CREATE", "PUBLIC USAGE", "Tarvo CREATE", "Tarvo USAGE",
                                 "postgres CREATE", "postgres USAGE"}) {
        EXPECT_NE(std::find(privileges.begin(), privileges.end(), expected), privileges.end())
            << expected;
    }
}

// The upgraded database is installed once for the whole suite. Tests therefore share its state,
// which is why each one uses its own ruta ids (1, 8, 20).
class ReinstallTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dropRoles({kRoleWithOddPassword});
        installUpgradedCorsal();
    }
    static void TearDownTestSuite() { dropRoles({kRoleWithOddPassword}); }
};

TEST_F(ReinstallTest, EachRunLeavesTheSameFunctionsTriggersAndSchemaPrivileges) {
    {
        // The inner scope closes this session and ends the "first run" trace before the upgrade
        // runs again.
        auto c = connectTarvo();
        SCOPED_TRACE("first run");
        expectInstalled(*c);
    }
    runUpgrade();
    auto c = connectTarvo();
    SCOPED_TRACE("second run");
    expectInstalled(*c);
}

TEST_F(ReinstallTest, ALaterRunLogsEachBillingTypeThatItCorrects) {
    auto c = connectTarvo();
    c->execute("insert into ruta (idruta) values (1)");
    // tipometro 1 exists so that the metro rows below can point to it.
    c->execute("insert into tipometro (idtipometro, modelo) values (1, 'M1')");
    // 1: open, a sound current meter: "0" becomes "1".
    // 2: open, only a broken current meter: "1" becomes "2".
    // 3: no water service: "2" becomes "0".
    // 4: closed and without meter: "1" becomes "0".
    // 5: open, a sound current meter, already "1": unchanged.
    c->execute(
        "insert into contrato (idruta, contrato, nombre, direccion, npersonas, servacu, servalc, "
        "tipofacturado, cerrado) values "
        "(1, 1, 'Uno', 'C1', 1, 'S', 'S', '0', false), (1, 2, 'Dos', 'C2', 1, 'S', 'S', '1', "
        "false),"
        "(1, 3, 'Tres', 'C3', 1, 'N', 'S', '2', true), (1, 4, 'Cuatro', 'C4', 1, 'S', 'N', '1', "
        "true),"
        "(1, 5, 'Cinco', 'C5', 1, 'S', 'S', '1', false)");
    // Each metro row has idmesanofin 0 and belongs to contracts 1, 2 and 5. Meter 12 is broken, so
    // contract 2 has only a broken current meter. Contracts 3 and 4 get none.
    c->execute(
        "insert into metro (idmetro, idmesanoini, contrato, idtipometro, idmesanofin, roto) values "
        "(11, 1, 1, 1, 0, false), (12, 1, 2, 1, 0, true), (15, 1, 5, 1, 0, false)");
    // Only log rows with ids past this mark are compared, so the rows from the inserts above are
    // left out.
    const long start = lastLogId(*c);

    // The upgrade's correction of tipofacturado is an update on contrato. The expected rows show
    // that it goes through the same logging as any other change.
    runUpgrade();

    // Builds the expected MODIFICAR row for one contract. For contract 1 the detail reads
    // "Contrato:1, Tipo facturado=0 cambiado por 1".
    const auto row = [](const std::string& numero, const std::string& change) {
        return tarvoRow("MODIFICAR", "contrato", numero,
                        "Contrato:" + numero + ", Tipo facturado=" + change);
    };
    EXPECT_EQ(logRowsAfter(*c, start),
              (std::vector<LogRow>{row("1", "0 cambiado por 1"), row("2", "1 cambiado por 2"),
                                   row("3", "2 cambiado por 0"), row("4", "1 cambiado por 0")}));
    // Every logged fact has left the transit table once the upgrade ends.
    EXPECT_EQ(rowCount(*c, "bitacora"), 0);
}

// Rows left in bitacora while it had no trigger go to the log, with their ids, when the
// audit trail is installed.
TEST_F(ReinstallTest, RowsLeftInTheTransitTableGoToTheLogWhenTheTrailIsInstalled) {
    std::string leftId;
    {
        auto superuser = connectSuperuser("Corsal");
        // Without this trigger, the row inserted next stays in bitacora instead of moving to the
        // log.
        superuser->execute("drop trigger ins_bitacora on bitacora");
        superuser->execute(
            "insert into bitacora (fecha, usuario, accion, tabla, detalles) "
            "values (now(), 'Antiguo', 'INSERTAR', 'ruta', 'fila anterior')");
        // Keeps the id that bitacora gave the row, so the test can check that the log keeps it.
        leftId = *queryValue(*superuser, "select id from bitacora");
    }
    auto c = connectTarvo();
    const long start = lastLogId(*c);
    // Reinstalling the trail is what moves the waiting row into usuario_bitacora.
    runUpgrade();
    EXPECT_EQ(rowCount(*c, "bitacora"), 0);
    EXPECT_EQ(
        logRowsAfter(*c, start),
        (std::vector<LogRow>{{"Antiguo", "INSERTAR", "ruta", std::nullopt, "fila anterior"}}));
    // The moved row keeps its original id rather than getting a new one from the log.
    EXPECT_EQ(queryValue(*c, "select id from usuario_bitacora where usuario = 'Antiguo'"), leftId);

    // A second mark checks that, after the reinstall, new facts flow through the trigger again.
    const long installed = lastLogId(*c);
    c->execute("insert into ruta (idruta) values (8)");
    EXPECT_EQ(logRowsAfter(*c, installed),
              (std::vector<LogRow>{tarvoRow("INSERTAR", "ruta", std::nullopt,
                                            "idruta:8, Paralizada=false, Procesado=false, "
                                            "Alcantarillado paralizado=false")}));
    EXPECT_EQ(rowCount(*c, "bitacora"), 0);
}

// A database upgraded while the pipeline copied and emptied bitacora whole gets the
// indexed pipeline when the upgrade runs again, and keeps it on every later run.
TEST_F(ReinstallTest, AnEarlierWholeTablePipelineIsReplacedOnEachRun) {
    // Starts the database in the whole-table form that the upgrade must replace.
    installWholeTablePipeline();
    auto c = connectTarvo();
    c->execute("insert into ruta (idruta) values (20)");
    for (const char* run : {"first run", "second run"}) {
        SCOPED_TRACE(run);
        runUpgrade();
        // The indexed pipeline leaves exactly one index on bitacora, a btree on id.
        EXPECT_EQ(indexesOf(*c, "bitacora"),
                  (std::vector<std::string>{
                      "CREATE INDEX bitacora_idx ON public.bitacora USING btree (id)"}));
        c->begin();
        // Two updates inside one open transaction. Each one should reach bitacora through the
        // index (2 index scans) and never by a full scan.
        const TransitScans scans = transitScansDuring(*c, [&c] {
            c->execute("update ruta set procesado = true where idruta = 20");
            c->execute("update ruta set procesado = false where idruta = 20");
        });
        // Rolling back keeps ruta 20 and the log as they were before the next run.
        c->rollback();
        EXPECT_EQ(scans.whole, 0);
        EXPECT_EQ(scans.index, 2);
    }
    auto fresh = connectTarvo();
    // After two runs that started from the whole-table form, the install matches what a fresh
    // install leaves.
    expectInstalled(*fresh);
}

// The role password sits inside the body of the user trigger's function: a value with a
// quote, a backslash and a dollar pair must come out of it exactly.
TEST_F(ReinstallTest, TheRolePasswordReachesNewUserRolesWhateverItHolds) {
    // Holds a backslash, an empty dollar-quote tag, a single quote and a named dollar-quote tag.
    // Each of these could end or change a quoted function body if it were pasted in as is.
    const std::string password = "a\\b$$c'd $bit_$ x";
    {
        auto c = connectTarvo();
        // Renders the QNueva script with ClaveRol set to this password and runs it, which puts the
        // password into the user trigger's function.
        c->execute(scripts::renderScript(
            "QNueva", platform::Credentials::fromValues({{"ClaveRol", password}})));
        // Inserting the usuario row fires the user trigger, which creates a role named after it.
        // The login below proves the role received the password unchanged.
        c->execute("insert into usuario (usuario, clave, idtipo) values ('Clave Nueva', 'c', '1')");
    }
    {
        auto user = connectAs(kRoleWithOddPassword, password, "Corsal");
        EXPECT_EQ(queryValue(*user, "select current_user"), kRoleWithOddPassword);
    }
    runUpgrade();  // back to the password of the test run
    auto c = connectTarvo();
    // The upgrade that restores the test password still leaves the standard functions, triggers
    // and privileges.
    expectInstalled(*c);
}

}  // namespace
}  // namespace crearbd::test
