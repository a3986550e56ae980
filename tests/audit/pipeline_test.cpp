// The way audit rows travel from bitacora into usuario_bitacora: the log that a workload
// leaves is, row for row and byte for byte, the one that the earlier whole-table form of
// the pipeline left, and no step reads bitacora whole, however many facts a transaction
// logs.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "audit_support.h"

namespace crearbd::test {
namespace {

// One step of a workload: a statement, or "begin", "commit", "rollback", on one of two
// sessions (0 is the application role, 1 the superuser).
struct Step {
    int session;
    std::string sql;
};

const std::vector<Step>& workload() {
    static const std::vector<Step> steps{
        // Several facts in one statement, a null piece among them.
        {0,
         "insert into ruta (idruta, paralizada, procesado, paralizadoalc) values "
         "(1, false, false, false), (2, false, true, false), (3, true, false, null)"},
        {0,
         "insert into contrato (idruta, contrato, nucleo, nombre, direccion, npersonas, servacu, "
         "servalc) values (1, 100, 'N1', 'Ana', 'Calle 1', 3, 'S', 'S'), "
         "(1, 101, null, 'Bea', 'Calle 2', 2, 'S', 'N'), (2, 102, 'N3', 'Ceci', 'Calle 3', 1, "
         "'S', 'S')"},
        // A client that writes bitacora itself, several rows by INSERT ... SELECT.
        {0,
         "insert into bitacora (fecha, usuario, pc, accion, tabla, contrato, detalles) "
         "select timestamp '2024-05-01 08:00' + i * interval '1 minute', 'Caja ' || i, "
         "'PC-' || i, 'INSERTAR', 'recibo', 100 + i % 3, 'Cobro ' || i "
         "from generate_series(1, 6) i"},
        // Rows that share an id: each reaches the log once.
        {0,
         "insert into bitacora (id, fecha, usuario, accion, tabla, detalles) "
         "select 9000 + i / 2, timestamp '2024-05-02 09:00', 'Caja', 'MODIFICAR', 'recibo', "
         "'Repetida ' || i from generate_series(0, 3) i"},
        // Two facts for each updated row.
        {0, "update contrato set nombre = nombre || ' B', npersonas = npersonas + 1"},
        // Two sessions logging at once, each in its own transaction.
        {0, "begin"},
        {1, "begin"},
        {0, "update contrato set direccion = 'Calle 9' where contrato = 100"},
        {1, "update ruta set procesado = not procesado where idruta in (1, 2)"},
        {0,
         "insert into tipometro (idtipometro, modelo, diametro, digitosenteros, mesesvidautil) "
         "values (1, 'M1', 15, 5, 60)"},
        {1,
         "insert into bitacora (fecha, usuario, pc, accion, tabla, detalles) "
         "select now(), 'Caja', 'PC-B', 'ENTRAR', 'sistema', 'Turno ' || i "
         "from generate_series(1, 3) i"},
        {0, "update ruta set paralizada = false where idruta = 3"},
        {0, "commit"},
        {1, "delete from contrato where contrato = 102"},
        {1, "commit"},
        // Rolled back whole, and in part.
        {0, "begin"},
        {0, "update contrato set servacu = 'N'"},
        {0, "rollback"},
        {0, "begin"},
        {0, "savepoint s"},
        {0, "update ruta set procesado = true where idruta = 3"},
        {0, "rollback to savepoint s"},
        {0, "update ruta set paralizadoalc = true where idruta = 2"},
        {0, "commit"},
        // A client that writes the log itself.
        {0,
         "insert into usuario_bitacora (fecha, usuario, pc, accion, tabla, detalles) values "
         "(timestamp '2024-05-03 10:00', 'Caja', 'PC-9', 'ENTRAR', 'sistema', 'Inicio')"},
        // Many facts in one statement and in one transaction.
        {0,
         "insert into ruta (idruta, paralizada, procesado, paralizadoalc) "
         "select i, false, false, false from generate_series(10, 409) i"},
        {0, "begin"},
        {0, "update ruta set procesado = true where idruta >= 10"},
        {0, "delete from ruta where idruta >= 300"},
        {0, "commit"},
    };
    return steps;
}

// 3 + 3 + 6 + 4 + 6, then 1 + 2 + 1 + 3 + 1 + 1 from the two sessions, 1 after the
// savepoint, 1 written into the log directly, 400 + 400 + 110.
constexpr std::size_t kLoggedRows = 943;

// Runs the workload and gives, for each statement, what its session saw in bitacora right
// after it ("0": nothing).
std::vector<std::string> runWorkload() {
    std::unique_ptr<platform::OdbcConnection> sessions[] = {connectTarvo(),
                                                            connectSuperuser("Corsal")};
    std::vector<std::string> transit;
    for (const auto& [session, sql] : workload()) {
        auto& c = *sessions[session];
        if (sql == "begin") {
            c.begin();
        } else if (sql == "commit") {
            c.commit();
        } else if (sql == "rollback") {
            c.rollback();
        } else {
            c.execute(sql);
            transit.push_back(sql + " -> " + *queryValue(c, "select count(*) from bitacora"));
        }
    }
    return transit;
}

// The whole log, one line a row in id order; fecha as the rank of its value (all rows of one
// transaction share it, and the runs compared happen at different times), texts as hex.
const char* const kWholeLog =
    "select id, dense_rank() over (order by fecha), encode(textsend(usuario), 'hex'), "
    "coalesce(encode(textsend(pc), 'hex'), 'NULL'), encode(textsend(accion), 'hex'), "
    "coalesce(encode(textsend(tabla), 'hex'), 'NULL'), coalesce(contrato::text, 'NULL'), "
    "coalesce(encode(textsend(detalles), 'hex'), 'NULL') "
    "from usuario_bitacora order by 1, 2, 3, 4, 5, 6, 7, 8";

TEST(PipelineTest, AWorkloadLeavesTheLogThatTheWholeTableFormLeft) {
    struct Run {
        std::vector<std::string> transit;
        std::string log;
    };
    const auto run = [](bool wholeTable) {
        installUpgradedCorsal();
        if (wholeTable) installWholeTablePipeline();
        Run r;
        r.transit = runWorkload();
        r.log = psqlRows(kWholeLog);
        auto c = connectSuperuser("Corsal");
        EXPECT_EQ(rowCount(*c, "bitacora"), 0);
        return r;
    };
    const Run before = run(true);
    const Run now = run(false);

    EXPECT_EQ(static_cast<std::size_t>(std::count(before.log.begin(), before.log.end(), '\n')),
              kLoggedRows);
    EXPECT_EQ(now.log, before.log);
    std::vector<std::string> empty;
    for (const auto& line : before.transit) {
        empty.push_back(line.substr(0, line.rfind(" -> ")) + " -> 0");
    }
    EXPECT_EQ(before.transit, empty);
    EXPECT_EQ(now.transit, empty);
}

// Within one transaction bitacora keeps every row deleted so far; a step that scans it
// whole costs more with each fact. Statistics taken while it is empty, as between
// statements, and a session's cached plans must not lead the delete into such a scan.
TEST(PipelineTest, NoStepReadsTheTransitTableWholeHoweverLongTheTransaction) {
    struct Form {
        const char* name;
        bool wholeTable;
    };
    for (const Form form : {Form{"installed", false}, Form{"whole table", true}}) {
        SCOPED_TRACE(form.name);
        installUpgradedCorsal();
        if (form.wholeTable) installWholeTablePipeline();
        connectTarvo()->execute("insert into ruta (idruta) values (1)");
        connectSuperuser("Corsal")->execute("vacuum analyze bitacora");

        auto c = connectTarvo();
        c->begin();
        const TransitScans scans = transitScansDuring(*c, [&c] {
            for (int i = 0; i < 200; ++i) {
                c->execute(std::string("update ruta set procesado = ") +
                           (i % 2 == 0 ? "true" : "false") + " where idruta = 1");
            }
            c->execute(
                "insert into bitacora (fecha, usuario, accion) "
                "select now(), 'Caja', 'ENTRAR' from generate_series(1, 100)");
        });
        EXPECT_EQ(rowCount(*c, "usuario_bitacora"), 301);
        c->rollback();
        if (form.wholeTable) {
            EXPECT_GE(scans.whole, 300);  // the check sees the fault that it guards against
        } else {
            EXPECT_EQ(scans.whole, 0);
            EXPECT_GE(scans.index, 300);
        }
    }
}

}  // namespace
}  // namespace crearbd::test
