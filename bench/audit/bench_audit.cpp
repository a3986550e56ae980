// Audited changes in one transaction on an upgraded Corsal, for bench/audit/run.sh.
//
//     bench_audit install                   a fresh Corsal, upgraded (the audit trail on)
//     bench_audit run installed|whole N     N contracts, then one transaction that changes
//                                           the name of each, one statement a contract, with
//                                           the installed log pipeline or the earlier one
//                                           that copies and empties bitacora whole
//
// Each change writes one audit row. The server, the data source and the credentials come
// from the environment that run.sh sets up. Figures go to standard output as key=value
// lines.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "audit_support.h"

namespace {

using namespace crearbd;
using Clock = std::chrono::steady_clock;

// The contracts 1..n on route 1, written without audit rows, with an empty log and the
// transit table's statistics taken while it is empty, as they are between statements.
void prepare(long n) {
    auto c = test::connectSuperuser("Corsal");
    c->execute("truncate contrato, usuario_bitacora, bitacora, ruta cascade");
    c->begin();
    c->execute("set local session_replication_role = replica");
    c->execute("insert into ruta (idruta) values (1)");
    c->execute(
        "insert into contrato (idruta, contrato, nucleo, nombre, direccion, npersonas, servacu, "
        "servalc) select 1, i, 'N', 'Nombre ' || i, 'Calle ' || i, 1, 'S', 'S' "
        "from generate_series(1, " +
        std::to_string(n) + ") i");
    c->commit();
    c->execute("vacuum analyze contrato");
    c->execute("vacuum analyze bitacora");
}

int run(const std::string& form, long n) {
    if (form == "whole") {
        test::installWholeTablePipeline();
    } else if (form == "installed") {
        test::runUpgrade();
    } else {
        std::fprintf(stderr, "forma desconocida: %s\n", form.c_str());
        return 2;
    }
    prepare(n);

    auto c = test::connectTarvo();
    c->begin();
    const auto start = Clock::now();
    c->execute("do $$ begin for i in 1.." + std::to_string(n) +
               " loop update contrato set nombre = 'Otro ' || i where contrato = i; "
               "end loop; end $$");
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    c->commit();

    const long logged = test::rowCount(*c, "usuario_bitacora");
    const long left = test::rowCount(*c, "bitacora");
    if (logged != n || left != 0) {
        std::fprintf(stderr,
                     "registro inesperado: %ld filas en usuario_bitacora, %ld en bitacora\n",
                     logged, left);
        return 1;
    }
    std::printf("changes=%ld\nseconds=%.6f\nper_change_us=%.3f\n", n, seconds, seconds * 1e6 / n);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const std::string command = argc > 1 ? argv[1] : "";
        if (command == "install" && argc == 2) {
            test::installUpgradedCorsal();
            return 0;
        }
        if (command == "run" && argc == 4) return run(argv[2], std::atol(argv[3]));
        std::fprintf(stderr, "uso: bench_audit install | run installed|whole N\n");
        return 2;
    } catch (const std::exception& e) {  // DbError included: server text and statement
        std::fprintf(stderr, "%s\n", e.what());
    }
    return 1;
}
