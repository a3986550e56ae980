// Reading a desktop table of a million rows and writing its bulk-load file.
//
//     bench_desktop_read [folder] [rows]
//
// Generates (once per run) a Corsal.mdb whose Metro_Consumo table has the given number
// of rows (1 000 000 by default) in a realistic shape, then times opening the file (the
// whole-file check by the reader process included), and reading the table while writing
// its bulk-load file. CPU time is the tool's and its reader's together.

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "mdb_writer.h"
#include "migration/bulk_load_file.h"
#include "platform/desktop/desktop_source.h"

namespace {

using namespace crearbd;
using test::mdb::ColumnType;
using test::mdb::Value;
using Clock = std::chrono::steady_clock;

// The steady clock never goes backwards, so a phase's elapsed time cannot come out negative if the
// system clock is changed.
double seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// CPU seconds of this process and of its waited-for children (ended readers).
double cpuSeconds() {
    double total = 0;
    for (const int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage u{};
        getrusage(who, &u);
        // Seconds and microseconds are summed separately, so a carry past one second is kept. For
        // example, 2 s 600000 µs of user time plus 0 s 500000 µs of system time gives 2 + 1.1 =
        // 3.1 s.
        total += static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
                 static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    }
    return total;
}

// Every value is a function of the row index alone, so a given row count always yields the same
// table. The rows are held by the writer and written to the file once, at the end.
void generate(const std::filesystem::path& file, int rows) {
    // The last note is an empty, non-null text. It is used where i % 6 == 5 and i % 5 != 0, for
    // example at row 11.
    static const char* const kNotes[] = {"Lectura normal",
                                         "Metro roto, se estimó el consumo",
                                         "Vivienda cerrada",
                                         "Acceso difícil: perro en el patio",
                                         "Cambio de titular (Peña → Núñez)",
                                         ""};
    static const char* const kReaders[] = {"José Martínez", "Begoña Ibáñez", "Ángel Suárez",
                                           "María Jesús Peña"};
    test::mdb::MdbWriter w;
    auto& t = w.addTable("Metro_Consumo", {{"IdOficina", ColumnType::Integer},
                                           {"IdRuta", ColumnType::Integer},
                                           {"Contrato", ColumnType::Long},
                                           {"IdMetro", ColumnType::Long},
                                           {"IdMesAno", ColumnType::Integer},
                                           {"FechaLectura", ColumnType::DateTime},
                                           {"LecturaAnterior", ColumnType::Long},
                                           {"LecturaActual", ColumnType::Long},
                                           {"Consumo", ColumnType::Double},
                                           {"Importe", ColumnType::Currency},
                                           {"Lector", ColumnType::Text, 35},
                                           {"Observaciones", ColumnType::Text, 50}});
    for (int i = 0; i < rows; ++i) {
        // before cycles through 0..89999 and used through 0..59. For row 3: before = 111 and used
        // = 39, giving LecturaActual 150, Consumo 39 × 1.25 + 1 = 49.75 and Importe 39 × 13575 + 3
        // = 529428.
        const int before = (i * 37) % 90000;
        const int used = (i * 13) % 60;
        // IdOficina cycles 1..3, IdRuta 1..40 and IdMesAno 280..291. Days stay within 1..28, so
        // every generated date exists. LecturaActual is null on every 17th row and Observaciones
        // on every 5th, so row 0 has both null.
        t.addRow({Value::integer(1 + i % 3), Value::integer(1 + i % 40), Value::integer(100000 + i),
                  Value::integer(500000 + i), Value::integer(280 + i % 12),
                  Value::date(2023, 1 + i % 12, 1 + i % 28, 8 + i % 9, i % 60, (i * 7) % 60),
                  Value::integer(before),
                  i % 17 == 0 ? Value::null() : Value::integer(before + used),
                  Value::number(used * 1.25 + (i % 7) / 3.0),
                  Value::currency(static_cast<std::int64_t>(used) * 13575 + i % 10000),
                  Value::text(kReaders[i % 4]),
                  i % 5 == 0 ? Value::null() : Value::text(kNotes[i % 6])});
    }
    w.write(file);
}

}  // namespace

int main(int argc, char** argv) {
    // Without arguments, the file goes to /var/tmp/crearbd-bench with 1 000 000 rows.
    // create_directories below does nothing when the folder already exists.
    const std::filesystem::path folder = argc > 1 ? argv[1] : "/var/tmp/crearbd-bench";
    const int rows = argc > 2 ? std::stoi(argv[2]) : 1000000;
    std::filesystem::create_directories(folder);
    const auto mdb = folder / "Corsal.mdb";

    auto start = Clock::now();
    generate(mdb, rows);
    // The size in MiB is bytes / 2^20. The generation time is printed here and kept out of the
    // totals below.
    std::printf("generado %s (%d filas, %.0f MiB) en %.2f s\n", mdb.c_str(), rows,
                static_cast<double>(std::filesystem::file_size(mdb)) / (1 << 20), seconds(start));

    try {
        // The reader's CPU time is counted once it has ended: each phase runs a reader of
        // its own.
        double cpu = cpuSeconds();
        start = Clock::now();
        { const auto db = platform::DesktopSource::open(mdb.string(), ""); }
        const double openWall = seconds(start), openCpu = cpuSeconds() - cpu;

        std::size_t written = 0;
        std::uintmax_t size = 0;
        double copyWall = 0;
        cpu = cpuSeconds();
        {
            const auto db = platform::DesktopSource::open(mdb.string(), "");
            // The wall clock starts after the second open, so copyWall leaves out that open's
            // check.
            start = Clock::now();
            auto table = db.query("", "Metro_Consumo", platform::reader::Form::CopyText);
            // The bulk file shares the source's scope, so both are gone before the CPU figure is
            // taken at the closing brace. Its size is read while `file` is still in scope.
            migration::BulkLoadFile file(migration::bulkLoadFilePath(folder, "Metro_Consumo"));
            written = file.write(table);
            copyWall = seconds(start);
            size = std::filesystem::file_size(file.path());
        }
        // For example, with openCpu 0.8 s and 5.3 s of CPU over this whole phase, the copy is
        // credited with 4.5 s.
        const double copyCpu = cpuSeconds() - cpu - openCpu;  // less the second check

        std::printf("abrir y comprobar el fichero: %.3f s (CPU %.3f s)\n", openWall, openCpu);
        std::printf("leer y escribir %zu filas (%.0f MiB): %.3f s (CPU %.3f s), %.0f filas/s\n",
                    written, static_cast<double>(size) / (1 << 20), copyWall, copyCpu,
                    static_cast<double>(written) / copyWall);
        // The total is open plus copy, without generation. For example, 1.2 s + 8.8 s for 1 000
        // 000 rows gives 100 000 rows/s.
        std::printf("total: %.3f s, %.0f filas/s\n", openWall + copyWall,
                    static_cast<double>(written) / (openWall + copyWall));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
