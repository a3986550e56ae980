// The migration of a large Corsal.mdb, for bench/migration/run.sh.
//
//     bench_migration generate FILE 100k|1m|1m-huerfanas   writes a generated Corsal.mdb (and
//                                              FILE.rows); 1m-huerfanas: 1m with 100,000
//                                              Metro_Consumo rows of meters that do not exist
//     bench_migration check FILE FOLDER        the engine's check (rolled back), its problems
//     bench_migration recreate                 drops and creates Corsal with its schema
//     bench_migration migrate FILE FOLDER      the engine, as the window drives it (keys and
//                                              indexes off for the loads, put back after)
//     bench_migration migrate-per-row FILE FOLDER   the engine with every key in place, each
//                                              row checked as it arrives
//     bench_migration window FILE              the real window (offscreen): Button1, Migrar
//     bench_migration floor FILE FOLDER        the raw scan into bulk files and their COPY,
//                                              keys and indexes off, then put back
//     bench_migration copy-migrate FILE FOLDER COPIES   migrate, with the copy of Corsal
//                                              that the catalogue makes first (into COPIES)
//
// The server, the data source and the credentials come from the environment that run.sh
// sets up (ODBCSYSINI, CREARBD_CREDENCIALES, CREARBD_TEST_PGPASSWORD). Figures go to
// standard output as key=value lines.

#include <sys/resource.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "actions/copy_guard.h"
#include "app/frm_main.h"
#include "interaction/dialogs.h"
#include "interaction/progress.h"
#include "migration/bulk_load_file.h"
#include "migration/key_suspension.h"
#include "migration/migration_engine.h"
#include "migration/migration_plan.h"
#include "migration/source_preparation.h"
#include "odbc/host_profile.h"
#include "odbc/server_attributes.h"
#include "odbc/superuser_session.h"
#include "platform/desktop/desktop_source.h"
#include "support/pg_test.h"
#include "support/scripted_dialogs.h"
#include "support/window_wait.h"
#include "tarvo_sources.h"

namespace {

using namespace crearbd;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

long maxRssKb(int who) {
    rusage u{};
    getrusage(who, &u);
    return u.ru_maxrss;
}

// The least a window does for the engine: no painting, the dialogs answered at once.
class BenchDialogs : public interaction::Dialogs {
  public:
    void message(const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
    void error(const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
    bool confirm(const std::string&) override { return true; }
    std::optional<std::string> openFile(const interaction::FileDialogRequest&) override {
        return std::nullopt;
    }
};

// It also notes when each phase begins: the emptying ("Espere."), the copy ("Migrando"),
// the last table (a single voucher: its start is nearly the end of the copy) and the end
// (the repaint after commit and vacuum).
class BenchView : public interaction::Progress {
  public:
    std::size_t rows = 0;
    Clock::time_point emptying, copying, lastTable, finished;

    void setStatus(const std::string& l1, const std::string&) override {
        if (l1 == "Espere.") emptying = Clock::now();
    }
    void setStatusObject(const std::string&) override { lastTable = Clock::now(); }
    void setStatusPhase(const std::string&) override { copying = Clock::now(); }
    void paintStatus() override {}
    void paintWindow() override { finished = Clock::now(); }
    void setProgressMaximum(long long maximum) override {
        rows += static_cast<std::size_t>(maximum);
    }
    void setProgress(long long position) override { position_ = position; }
    void stepProgress(long long amount) override { position_ += amount; }
    long long progress() const override { return position_; }

  private:
    long long position_ = 0;
};

std::string corsalPassword() { return test::testCredentials().require("ClaveCorsalMdb"); }

int generate(const fs::path& file, const std::string& size) {
    auto volumes = size == "100k" ? test::tarvo::CorsalVolumes::hundredThousand()
                                  : test::tarvo::CorsalVolumes::million();
    if (size == "1m-huerfanas") volumes.orphanReadings = 100'000;
    const auto start = Clock::now();
    const auto counts = test::tarvo::writeGeneratedCorsal(file, volumes, corsalPassword());
    std::size_t total = 0;
    for (const auto& [table, rows] : counts) total += rows;
    std::ofstream(file.string() + ".rows") << total << "\n";
    std::printf("rows=%zu\nmib=%.1f\ngenerate_s=%.2f\n", total,
                static_cast<double>(fs::file_size(file)) / (1 << 20), seconds(start));
    return 0;
}

// The check of the file: the migration's work, every problem found, all rolled back.
int check(const fs::path& file, const fs::path& folder) {
    auto source = std::make_unique<platform::DesktopSource>(
        platform::DesktopSource::open(file.string(), corsalPassword()));
    BenchView view;
    BenchDialogs dialogs;
    odbc::SuperuserSession session(dialogs, [] { return test::superuserPassword(); });
    migration::Findings findings;
    const auto start = Clock::now();
    migration::migrarBase(session, view, dialogs, *source, "Corsal", folder,
                          migration::RunMode::Check, findings);
    std::printf("check_s=%.3f\nproblems=%zu\n", seconds(start), findings.problems.size());
    return 0;
}

int migrate(const fs::path& file, const fs::path& folder, migration::IntegrityChecks checks) {
    auto start = Clock::now();
    auto source = std::make_unique<platform::DesktopSource>(
        platform::DesktopSource::open(file.string(), corsalPassword()));
    const double open = seconds(start);
    BenchView view;
    BenchDialogs dialogs;
    odbc::SuperuserSession session(dialogs, [] { return test::superuserPassword(); });
    start = Clock::now();
    migration::migrarBase(session, view, dialogs, *source, "Corsal", folder, checks);
    const double total = seconds(start);
    source.reset();  // the reader ends: its peak memory counts among the children
    auto span = [](Clock::time_point from, Clock::time_point to) {
        return std::chrono::duration<double>(to - from).count();
    };
    std::printf("connect_s=%.3f\nempty_s=%.3f\ntables_s=%.3f\ncommit_vacuum_s=%.3f\n",
                span(start, view.emptying), span(view.emptying, view.copying),
                span(view.copying, view.lastTable), span(view.lastTable, view.finished));
    std::printf(
        "open_s=%.3f\nmigrate_s=%.3f\nsource_rows=%zu\nmaxrss_self_kb=%ld\nmaxrss_check_kb=%ld\n",
        open, total, view.rows, maxRssKb(RUSAGE_SELF), maxRssKb(RUSAGE_CHILDREN));
    return 0;
}

// The migration as the catalogue runs it with copies on: the copy of Corsal made by the hook
// the engine calls before its first change, then the migration.
int copyAndMigrate(const fs::path& file, const fs::path& folder, const fs::path& copies) {
    auto source = std::make_unique<platform::DesktopSource>(
        platform::DesktopSource::open(file.string(), corsalPassword()));
    BenchView view;
    BenchDialogs dialogs;
    odbc::SuperuserSession session(dialogs, [] { return test::superuserPassword(); });
    const auto settings =
        platform::Credentials::fromValues({{platform::Credentials::kCopiasDeSeguridad, "1"},
                                           {platform::Credentials::kCarpetaCopias, copies.string()},
                                           {platform::Credentials::kCopiasAConservar, "1"}});
    actions::CopyGuard guard(settings, session, "migrar", {}, nullptr);
    double copy = 0;
    const auto start = Clock::now();
    migration::migrarBase(session, view, dialogs, *source, "Corsal", folder,
                          migration::IntegrityChecks::AfterLoads, [&](const std::string& database) {
                              const auto copyStart = Clock::now();
                              guard.copy(database, actions::Login::Superuser);
                              copy = seconds(copyStart);
                          });
    const double total = seconds(start);
    const double mib = guard.copies().empty()
                           ? 0
                           : static_cast<double>(fs::file_size(guard.copies().front())) / (1 << 20);
    std::printf("copy_s=%.3f\nmigrate_s=%.3f\ncopy_mib=%.1f\n", copy, total, mib);
    return 0;
}

// The longest stretch in which the window's thread did not turn its event loop: a timer
// that should fire every few milliseconds notes the longest gap between two of its turns.
// A window manager's ping, a repaint or the accessibility bus waits that long for an answer.
class StallProbe {
  public:
    StallProbe() {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const auto now = Clock::now();
            longest_ = std::max(longest_, std::chrono::duration<double>(now - last_).count());
            last_ = now;
        });
    }
    void start() {
        last_ = Clock::now();
        timer_.start(5);
    }
    double longestSeconds() const { return longest_; }

  private:
    QTimer timer_;
    Clock::time_point last_;
    double longest_ = 0;
};

// The real window (offscreen, or the platform QT_QPA_PLATFORM names): the source chosen with
// Button1, then Migrar (its bulk files beside this program, as the tool's beside its
// executable), with the window's thread watched while the action runs on its worker.
int window(int argc, char** argv, const fs::path& file) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    test::ScriptedDialogs dialogs;
    app::TfrmMain frm(odbc::x64Profile(), test::testCredentials(), dialogs);
    test::showAndWait(frm);
    frm.findChild<QLineEdit*>("edClave")->setText(
        QString::fromStdString(test::superuserPassword()));
    dialogs.files.push_back(file.string());
    auto start = Clock::now();
    test::clickAndWait(frm, frm.findChild<QPushButton*>("Button1"));
    const double open = seconds(start);
    dialogs.answers.push_back(true);
    StallProbe probe;
    probe.start();
    start = Clock::now();
    test::clickAndWait(frm, frm.findChild<QPushButton*>("Migrar"));
    const double total = seconds(start);
    for (const auto& shown : dialogs.shown) std::fprintf(stderr, "%s\n", shown.text.c_str());
    if (dialogs.messages() != std::vector<std::string>{"Proceso terminado"}) return 1;
    std::printf("open_s=%.3f\nwindow_s=%.3f\nlongest_stall_s=%.3f\nmaxrss_self_kb=%ld\n", open,
                total, probe.longestSeconds(), maxRssKb(RUSAGE_SELF));
    return 0;
}

// Every table of the plan read raw and written to its bulk file, each loaded by the
// server's COPY with the keys and indexes off and put back at the end, all in one
// transaction.
int loadFloor(const fs::path& file, const fs::path& folder) {
    auto start = Clock::now();
    const auto source = platform::DesktopSource::open(file.string(), corsalPassword());
    const double open = seconds(start);
    platform::OdbcConnection c;
    c.open(odbc::superuserAttributes(test::superuserPassword(), "Corsal"));
    double scan = 0, copy = 0;
    std::size_t rows = 0;
    start = Clock::now();
    c.begin();
    c.execute("set DateStyle to 'MDY'");
    c.execute("delete from oficina");
    auto step = Clock::now();
    const auto keys =
        migration::KeySuspension::takeOff(c, migration::planFor("Corsal").tablesToFill);
    double rebuild = seconds(step);
    for (const auto& table : migration::planFor("Corsal").tablesToFill) {
        // Raw, but for Contrato, whose null Consecutivo the target refuses: it is read
        // through its rule.
        auto records = source.query(table == "Contrato" ? "Corsal" : "", table,
                                    platform::reader::Form::CopyText);
        migration::BulkLoadFile bulk(migration::bulkLoadFilePath(folder, table));
        step = Clock::now();
        const std::size_t written = bulk.write(records);
        scan += seconds(step);
        rows += written;
        if (written == 0) continue;
        step = Clock::now();
        c.executeBytes(migration::copyStatement(table, bulk.path()));
        copy += seconds(step);
    }
    step = Clock::now();
    keys.putBack(c, {});
    rebuild += seconds(step);
    step = Clock::now();
    c.commit();
    copy += seconds(step);
    const double total = seconds(start);
    step = Clock::now();
    c.execute("vacuum");
    const double vacuum = seconds(step);
    std::printf(
        "open_s=%.3f\nscan_s=%.3f\ncopy_s=%.3f\nkeys_s=%.3f\nfloor_s=%.3f\nvacuum_s=%.3f\n"
        "rows=%zu\n",
        open, scan, copy, rebuild, total, vacuum, rows);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const std::string mode = argc > 1 ? argv[1] : "";
        if (mode == "generate" && argc == 4) return generate(argv[2], argv[3]);
        if (mode == "recreate" && argc == 2) {
            test::recreateDatabase("Corsal");
            return 0;
        }
        if (mode == "migrate" && argc == 4)
            return migrate(argv[2], argv[3], migration::IntegrityChecks::AfterLoads);
        if (mode == "migrate-per-row" && argc == 4)
            return migrate(argv[2], argv[3], migration::IntegrityChecks::PerRow);
        if (mode == "floor" && argc == 4) return loadFloor(argv[2], argv[3]);
        if (mode == "check" && argc == 4) return check(argv[2], argv[3]);
        if (mode == "window" && argc == 3) return window(argc, argv, argv[2]);
        if (mode == "copy-migrate" && argc == 5) return copyAndMigrate(argv[2], argv[3], argv[4]);
        std::fprintf(
            stderr,
            "uso: %s generate FICHERO 100k|1m|1m-huerfanas | recreate | check FICHERO CARPETA | "
            "migrate FICHERO CARPETA | migrate-per-row FICHERO CARPETA | floor FICHERO CARPETA | "
            "window FICHERO | copy-migrate FICHERO CARPETA COPIAS\n",
            argv[0]);
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
