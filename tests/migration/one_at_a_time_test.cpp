// One migration at a time: a second one, into the same database (from this machine or
// another) or into the same bulk folder, is refused at once and changes nothing, and the
// start-up clean-up leaves the files of a running migration where they are.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "migration/bulk_load_file.h"
#include "migration/migration_engine.h"
#include "migration_support.h"
#include "platform/desktop/desktop_source.h"

using namespace crearbd;
using namespace crearbd::test;
namespace fs = std::filesystem;

namespace {

// Holds the migration in the middle of writing the file of `table` (a first batch is on
// disk) until the test lets it go on.
class HeldView : public RecordingView {
  public:
    explicit HeldView(std::string table) : table_(std::move(table)) {}

    std::future<void> reached() { return reached_.get_future(); }
    void release() {
        if (!releasedOnce_.exchange(true)) release_.set_value();
    }

    void stepProgress(long long amount) override {
        RecordingView::stepProgress(amount);
        if (held_ || tables.empty() || tables.back().table != table_) return;
        held_ = true;
        reached_.set_value();
        released_.wait();
    }

  private:
    std::string table_;
    bool held_ = false;
    std::atomic<bool> releasedOnce_{false};
    std::promise<void> reached_;
    std::promise<void> release_;
    std::shared_future<void> released_ = release_.get_future().share();
};

TEST(OneMigrationAtATime, ASecondMigrationIsRefusedAndTheCleanUpLeavesTheRunningOnesFiles) {
    recreateDatabase("Corsal");
    recreateDatabase("Empres");
    const std::string corsalPassword = testCredentials().require("ClaveCorsalMdb");
    const std::string empresPassword = testCredentials().require("ClaveEmpresMdb");
    SourceFolder folder;
    const auto corsalFile = folder.path("c", "Corsal.mdb");
    const auto corsal = tarvo::corsalSource(corsalPassword);
    corsal.write(corsalFile);
    const auto empresFile = folder.path("e", "Empres.mdb");
    tarvo::empresSource(empresPassword).write(empresFile);
    const auto corsalBefore = snapshot("Corsal");
    const auto empresBefore = snapshot("Empres");
    WorkingFolder work;

    HeldView first("Metro");
    auto reached = first.reached();
    auto running = std::async(std::launch::async, [&] {
        migrateWithEngine(first, corsalFile, corsalPassword, "Corsal");
    });
    // Let go however the test ends, before waiting for it.
    const struct Release {
        HeldView& view;
        ~Release() { view.release(); }
    } release{first};
    ASSERT_EQ(reached.wait_for(std::chrono::minutes(2)), std::future_status::ready);
    const fs::path held = migration::bulkLoadFilePath(bulkFolder(), "Metro");
    ASSERT_TRUE(fs::exists(held));

    // What another instance does at its start.
    migration::removeLeftoverBulkFiles(bulkFolder());
    EXPECT_TRUE(fs::exists(held));

    const struct {
        const char* name;
        fs::path file;
        std::string password;
        std::string database;
        std::string refusal;
    } seconds[] = {
        {"la misma base de datos", corsalFile, corsalPassword, "Corsal",
         "Ya hay una migración en curso hacia la base de datos Corsal. Espere a que termine."},
        {"la misma carpeta de carga", empresFile, empresPassword, "Empres",
         "Ya hay una migración en curso que usa la carpeta de carga \"" + bulkFolder().string() +
             "\". Espere a que termine."},
    };
    for (const auto& second : seconds) {
        SCOPED_TRACE(second.name);
        RecordingView view;
        const auto start = std::chrono::steady_clock::now();
        const auto desktop = platform::DesktopSource::open(second.file.string(), second.password);
        EXPECT_FALSE(migration::migrarBase(view.session, view, view.scripted, desktop,
                                           second.database, bulkFolder()));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        EXPECT_EQ(view.scripted.messages(), std::vector<std::string>{second.refusal});
        EXPECT_TRUE(fs::exists(held));
    }
    EXPECT_EQ(snapshot("Empres"), empresBefore);

    first.release();
    running.get();
    EXPECT_EQ(first.scripted.messages(), std::vector<std::string>{"Proceso terminado"});
    expectMigrated("Corsal", corsal, corsalBefore);
    EXPECT_FALSE(fs::exists(held));
}

}  // namespace
