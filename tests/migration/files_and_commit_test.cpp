// Who can read a bulk file of customers' data, what a killed run leaves behind, and how the
// end of a migration is reported when the commit or the VACUUM after it goes wrong.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "migration/bulk_load_file.h"
#include "migration/migration_plan.h"
#include "migration_support.h"
#include "platform/db_error.h"
#include "platform/desktop/desktop_source.h"

using namespace crearbd;
using namespace crearbd::test;
namespace fs = std::filesystem;

namespace {

TEST(BulkFileReader, TheServerReadsTheFileAndNobodyElseWhereThatCanBeArranged) {
    const uid_t server = 105;
    const gid_t serverGroup = 110;
    const struct {
        const char* name;
        uid_t euid;
        std::vector<gid_t> groups;
        std::optional<uid_t> owner;
        std::optional<gid_t> group;
        mode_t mode;
    } cases[] = {
        {"root hands it to the server", 0, {0}, server, std::nullopt, 0600},
        {"the server's own user", server, {serverGroup}, std::nullopt, std::nullopt, 0600},
        {"a member of the server's group",
         1000,
         {1000, serverGroup},
         std::nullopt,
         serverGroup,
         0640},
        {"anyone else", 1000, {1000}, std::nullopt, std::nullopt, 0644},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto reader = migration::bulkFileReaderFor(server, serverGroup, c.euid, c.groups);
        EXPECT_EQ(reader.owner, c.owner);
        EXPECT_EQ(reader.group, c.group);
        EXPECT_EQ(reader.mode, c.mode);
    }
}

// On the test server (run as root): the file belongs to the owner of the server's data
// directory, mode 0600, and the server still loads it.
TEST(BulkFileReader, TheTestServerLoadsAFileOnlyItsOwnUserCanRead) {
    recreateDatabase("Corsal", false);
    auto c = connectSuperuser("Corsal");
    c->execute("create table privada (id integer, nombre text)");
    const auto reader = migration::serverFileReader(*c);
    struct stat dataDirectory {};
    ASSERT_EQ(::stat(queryValue(*c, "show data_directory").value().c_str(), &dataDirectory), 0);

    mdb::MdbWriter writer;
    auto& table = writer.addTable(
        "Privada", {{"Id", mdb::ColumnType::Long}, {"Nombre", mdb::ColumnType::Text, 20}});
    table.addRow({mdb::Value::integer(1), mdb::Value::text("Ana")});
    table.addRow({mdb::Value::integer(2), mdb::Value::text("Luis")});
    SourceFolder folder;
    const auto path = folder.path("p", "Privada.mdb");
    writer.write(path);
    const auto source = platform::DesktopSource::open(path.string(), "");
    auto rows = source.query("", "Privada", platform::reader::Form::CopyText);
    migration::BulkLoadFile file(migration::bulkLoadFilePath(bulkFolder(), "privada"), reader);
    ASSERT_EQ(file.write(rows), 2u);
    struct stat written {};
    ASSERT_EQ(::lstat(file.path().c_str(), &written), 0);
    if (::geteuid() == 0) {
        EXPECT_EQ(written.st_uid, dataDirectory.st_uid);
        EXPECT_EQ(written.st_mode & 07777, 0600u);
    }
    EXPECT_EQ(written.st_mode & 0007, 0u) << "otras cuentas pueden leerlo";
    EXPECT_EQ(c->executeCountedBytes(migration::copyStatement("privada", file.path())), 2);
}

TEST(BulkFileReader, LeftoverFilesOfThePlansAreRemovedAndNothingElse) {
    SourceFolder folder;
    const fs::path dir = folder.path("restos", "x").parent_path();
    fs::create_directories(dir);
    std::vector<fs::path> plans;
    for (const char* db : {"Corsal", "Empres"}) {
        for (const auto& table : migration::planFor(db).tablesToFill)
            plans.push_back(migration::bulkLoadFilePath(dir, table));
    }
    for (const auto& p : plans) std::ofstream(p) << "1\t2\r\n";
    const fs::path other = dir / "notas.txt";
    std::ofstream(other) << "no es de la migración";
    fs::create_symlink(other, dir / "Contrato.txt.enlace");

    migration::removeLeftoverBulkFiles(dir);
    for (const auto& p : plans) EXPECT_FALSE(fs::exists(fs::symlink_status(p))) << p;
    EXPECT_TRUE(fs::exists(other));
    EXPECT_TRUE(fs::exists(fs::symlink_status(dir / "Contrato.txt.enlace")));
}

class MigrationEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        recreateDatabase("Corsal");
        const auto source = tarvo::corsalSource(password_);
        file_ = folder_.path("f", "Corsal.mdb");
        source.write(file_);
    }
    void TearDown() override {
        auto c = connectSuperuser("postgres");
        c->execute("alter database \"Corsal\" reset lock_timeout");
    }

    std::string password_ = testCredentials().require("ClaveCorsalMdb");
    SourceFolder folder_;
    fs::path file_;
};

// The connection dies while the server runs the commit (a deferred trigger ends its own
// session): the tool cannot know whether the data was committed, and says so.
TEST_F(MigrationEnd, AConnectionLostDuringTheCommitSaysTheOutcomeIsUnknown) {
    {
        auto c = connectSuperuser("Corsal");
        c->execute(
            "create function corta() returns trigger language plpgsql as $$ begin perform "
            "pg_terminate_backend(pg_backend_pid()); return null; end $$");
        c->execute(
            "create constraint trigger corta after insert on directivo deferrable initially "
            "deferred for each row execute function corta()");
    }
    const Snapshot before = snapshot("Corsal");
    WorkingFolder work;
    RecordingView view;
    try {
        migrateWithEngine(view, file_, password_, "Corsal");
        ADD_FAILURE() << "sin excepción";
    } catch (const platform::DbError&) {
    }
    ASSERT_EQ(view.scripted.messages().size(), 1u);
    const std::string said = view.scripted.messages().front();
    EXPECT_NE(said.find("no se sabe si la información quedó migrada"), std::string::npos) << said;
    EXPECT_NE(said.find("Corsal"), std::string::npos) << said;
    // Here the server had not committed: the database is as it was.
    EXPECT_EQ(snapshot("Corsal"), before);
}

// After the commit the data is migrated: a VACUUM that cannot run (a table it must lock is
// held by another session past the lock timeout) gets its own message, and the migration
// ends as done.
TEST_F(MigrationEnd, AFailedVacuumAfterTheCommitStillEndsAsDone) {
    {
        auto c = connectSuperuser("postgres");
        c->execute("alter database \"Corsal\" set lock_timeout = '300ms'");
        connectSuperuser("Corsal")->execute("create table ocupada (a integer)");
    }
    auto holder = connectSuperuser("Corsal");
    holder->begin();
    holder->execute("lock table ocupada in access exclusive mode");

    WorkingFolder work;
    RecordingView view;
    migrateWithEngine(view, file_, password_, "Corsal");
    holder->rollback();

    const auto said = view.scripted.messages();
    ASSERT_EQ(said.size(), 2u);
    EXPECT_EQ(said[0].rfind("La información quedó migrada, pero no se pudo ejecutar VACUUM en la "
                            "base de datos Corsal.",
                            0),
              0u)
        << said[0];
    EXPECT_EQ(said[1], "Proceso terminado");
    EXPECT_EQ(view.l1, "");
    auto c = connectSuperuser("Corsal");
    EXPECT_EQ(queryValue(*c, "select count(*) from directivo"),
              std::to_string(tarvo::corsalSource(password_).table("Directivo").rows.size()));
}

}  // namespace
