#pragma once

// Shared helpers of the migration tests: folders, whole-database snapshots read back as
// text, the expected contents of a target table after a migration, and a progress view
// that records what the engine shows.

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "interaction/progress.h"
#include "migration/key_suspension.h"
#include "odbc/superuser_session.h"
#include "support/pg_test.h"
#include "support/scripted_dialogs.h"
#include "support/test_files.h"
#include "tarvo_sources.h"

namespace crearbd::test {

// A fresh folder for the desktop files of one test (removed with the object).
class SourceFolder {
  public:
    SourceFolder() : root_("origen") {}
    // `file` under its own sub-folder `sub`, so that several files can share a bare name.
    std::filesystem::path path(const std::string& sub, const std::string& file) const;

  private:
    ScratchFolder root_;
};

// Every row of a table, as the server shows it through tarvo::serverSelectList, sorted.
std::vector<Row> tableRows(platform::OdbcConnection& c, const std::string& table);
// Every public table of a database with its rows.
using Snapshot = std::map<std::string, std::vector<Row>>;
Snapshot snapshot(const std::string& database);

// The columns that the migration reads as 0 when the source holds null, by table (lower
// case): Contrato.Consecutivo, six columns of Foliar and six of CuentasXCobrar.
const std::map<std::string, std::set<std::string>>& zeroPatchedColumns();

// What a target table holds after migrating `source` (sorted): the source's rows with the
// patched nulls as 0, without `skip` rows (by predicate on the row).
std::vector<Row> expectedRows(const tarvo::SourceTable& source,
                              bool (*skip)(const tarvo::SourceTable&,
                                           const std::vector<tarvo::Value>&) = nullptr);

// Whether `row` of the Empres source is a Foliar row of an office its Oficina table lacks
// (the migration leaves such rows out).
bool orphanFoliar(const tarvo::SourceTable& table, const std::vector<tarvo::Value>& row);

// After a migration of `source` into `database`, whose contents were `before`: each table
// of the plan holds exactly the source's rows without `skip` rows (recibo_pago: the newest
// voucher, dated today, with its figures reset), the tables emptied through cascades and
// not refilled are empty, and every other table is as it was. Reports through gtest.
void expectMigrated(const std::string& database, const tarvo::SourceFile& source,
                    const Snapshot& before,
                    bool (*skip)(const tarvo::SourceTable&,
                                 const std::vector<tarvo::Value>&) = nullptr);

// The server's date today, YYYY-MM-DD.
std::string serverToday();

// The files named after `tables` with ".txt" in `folder` that exist.
std::vector<std::string> bulkFilesIn(const std::filesystem::path& folder,
                                     const std::vector<std::string>& tables);

// The folder of the running test executable, where the migration writes its bulk files (the
// server can read it).
std::filesystem::path bulkFolder();

class RecordingView;
// Migrates the desktop `file` into `database` with the engine alone, showing everything on
// `view` ("sql.txt" goes to the current working folder). Lets through what the engine raises.
void migrateWithEngine(RecordingView& view, const std::filesystem::path& file,
                       const std::string& password, const std::string& database,
                       migration::IntegrityChecks checks = migration::IntegrityChecks::AfterLoads);

// The test run's password of the desktop files migrated into `database` ("Corsal":
// ClaveCorsalMdb, "Empres": ClaveEmpresMdb).
std::string desktopPassword(const std::string& database);

// What the engine shows, for driving it without the window: it records each table's
// progress (its name, the bar maximum and the position the bar reached) and the last
// status pair, answers the dialogs by script, and opens ConecPos as the superuser of the
// test server.
class RecordingView : public interaction::Progress {
  public:
    struct TableProgress {
        std::string table;
        long long maximum = -1;
        long long reached = 0;
    };

    ScriptedDialogs scripted;
    odbc::SuperuserSession session{scripted, [] { return superuserPassword(); }};
    std::vector<TableProgress> tables;
    std::string l1, l2;
    std::vector<std::pair<std::string, std::string>> statuses;  // every whole pair set, in order

    void setStatus(const std::string& a, const std::string& b) override;
    void setStatusObject(const std::string& b) override;
    void setStatusPhase(const std::string& a) override { l1 = a; }
    void paintStatus() override {}
    void paintWindow() override {}
    void setProgressMaximum(long long maximum) override;
    void setProgress(long long position) override;
    void stepProgress(long long amount = 1) override;
    long long progress() const override { return position_; }

    const TableProgress& of(const std::string& table) const;

  private:
    long long maximum_ = 0;
    long long position_ = 0;
    bool maximumShown_ = true;
};

// One migration into `database` by the engine alone, as most engine tests make it: the
// desktop file <database>.mdb written by `write` (given its path) into a folder of its own,
// opened with desktopPassword(database) and migrated from a working folder of its own,
// where "sql.txt" goes. Lets through what the engine raises.
class EngineMigration {
  public:
    EngineMigration(const std::string& database,
                    const std::function<void(const std::filesystem::path&)>& write);
    // `source` written as it stands.
    EngineMigration(const std::string& database, const tarvo::SourceFile& source);

    // What the engine showed.
    RecordingView& view() { return view_; }
    // The text of "sql.txt" in the working folder.
    std::string sqlFile() const;

  private:
    SourceFolder folder_;
    WorkingFolder work_;
    RecordingView view_;
};

}  // namespace crearbd::test
