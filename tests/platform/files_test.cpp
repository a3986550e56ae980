// The diagnostic files: whatever another account planted at the name is replaced, never
// opened, followed or written through.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include <grp.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/data_source_registry.h"
#include "platform/diagnostic_file.h"
#include "support/test_files.h"

namespace fs = std::filesystem;
using crearbd::test::readFile;

namespace {

// umask has no getter: it sets a new mask and returns the old one. Setting 0 and then putting the
// returned value back reads the mask and leaves it as it was.
mode_t currentUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// Each test runs in its own working folder that holds one file, victima. Its content must survive
// every write, so anything that reaches it through a planted link shows up.
class DiagnosticFileTest : public ::testing::Test {
  protected:
    // Because victima is written before any test body, the folder always starts with exactly one
    // entry, and the entry counts below depend on that.
    void SetUp() override { std::ofstream(dir_ / "victima") << "no se toca\n"; }
    crearbd::test::WorkingFolder work_;
    // Members are initialized in declaration order, so work_ already exists when its path is taken
    // here.
    const fs::path dir_ = work_.path();
};

TEST_F(DiagnosticFileTest, WhatIsPlantedAtTheNameIsReplacedNeverWrittenThrough) {
    const struct {
        const char* name;
        std::function<void(const fs::path&)> plant;
    } cases[] = {
        {"nada", [](const fs::path&) {}},
        {"fichero anterior más largo",
         [](const fs::path& p) { std::ofstream(p) << std::string(200, 'x') << "\n"; }},
        {"FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0666), 0); }},
        {"enlace duro", [this](const fs::path& p) { fs::create_hard_link(dir_ / "victima", p); }},
        {"enlace simbólico",
         [this](const fs::path& p) { fs::create_symlink(dir_ / "victima", p); }},
        {"enlace simbólico roto",
         [this](const fs::path& p) { fs::create_symlink(dir_ / "no-existe", p); }},
    };
    const std::string statement = "CREATE DATABASE \"Corsal\" WITH OWNER = \"Tarvo\";";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path target = dir_ / "CreaDB2.txt";
        // Removing the name first lets each case plant into an empty slot. fs::remove returns
        // false on a missing path and does not throw.
        fs::remove(target);
        // The longer file (201 bytes) checks that the write replaces the old content. A write in
        // place would leave the old tail after the shorter statement.
        c.plant(target);
        // A FIFO opened for writing would block here until someone read it.
        crearbd::platform::writeDiagnosticFile("CreaDB2.txt", statement);
        // symlink_status does not follow links, so a symlink left at the name fails here even when
        // it points at a regular file.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target)));
        EXPECT_EQ(readFile(target), statement + "\r\n");
        // A link count of 1 shows that the name now has its own inode, not the one it shared with
        // victima in the hard-link case.
        EXPECT_EQ(fs::hard_link_count(target), 1u);
        // The mode must be 0644 filtered by the umask. With umask 022 that is 0644; with 027 it is
        // 0640.
        EXPECT_EQ(fs::status(target).permissions() & fs::perms::mask,
                  fs::perms(0644 & ~currentUmask()));
        EXPECT_EQ(readFile(dir_ / "victima"), "no se toca\n");
        // The broken symlink's target must not be created by following the link.
        EXPECT_FALSE(fs::exists(dir_ / "no-existe"));
        // No temporary file is left beside it.
        std::size_t entries = 0;
        // Counts every entry except the target. A leftover temporary file would raise the count
        // above 1.
        for (const auto& e : fs::directory_iterator(dir_)) entries += e.path() != target;
        EXPECT_EQ(entries, 1u);  // victima
    }
}

// A directory at the name cannot be replaced. The write must throw a runtime_error that names the
// file, and it must leave the folder in place.
TEST_F(DiagnosticFileTest, AFolderAtTheNameIsAnErrorNamingTheFile) {
    fs::create_directories(dir_ / "sql.txt");
    try {
        crearbd::platform::writeDiagnosticFile("sql.txt", "COPY t FROM '/x' ;");
        FAIL() << "sin excepción";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("sql.txt"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(fs::is_directory(dir_ / "sql.txt"));
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_)) ++entries;
    EXPECT_EQ(entries, 2u);  // victima and the folder: no temporary file left
}

// odbc.ini may hold other sources' passwords: when the data source is registered, the file
// keeps the owner, group and mode it had; a new one is 0644 whatever the umask.
TEST(DataSourceFile, ARewrittenFileKeepsItsOwnerAndMode) {
    // ODBCSYSINI is pointed at a scratch folder so that the registry writes odbc.ini there. The
    // old value is kept and restored at the end.
    crearbd::test::ScratchFolder folder("odbcini");
    const char* previous = std::getenv("ODBCSYSINI");
    // The value is copied because the pointer from getenv may not survive the setenv that follows.
    const std::string saved = previous ? previous : "";
    ::setenv("ODBCSYSINI", folder.path().c_str(), 1);
    const fs::path ini = folder.path() / "odbc.ini";
    const crearbd::platform::DataSourceRegistry registry;
    const crearbd::platform::DataSourceRegistry::Values values{{"Driver", "/x/psqlodbca.so"}};

    // Under umask 077 a plainly created file would get 0600. Expecting 0644 shows that the
    // registry sets the mode of a new file itself.
    const mode_t mask = ::umask(077);
    registry.registerDataSource("ODBC Data Sources", "pg-Postgres", "PostgreSQL ANSI", values);
    ::umask(mask);
    struct stat st {};
    ASSERT_EQ(::stat(ini.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);

    // When there is no postgres group, getgrnam returns null and group 0 is used.
    const group* postgres = ::getgrnam("postgres");
    const gid_t gid = postgres ? postgres->gr_gid : 0;
    // The file is rewritten with another source's password and given owner 0, that group and mode
    // 0640. Registering again must keep all three, keep the other section and add [pg-Postgres].
    std::ofstream(ini) << "[Otra]\nPassword=secreto\n";
    ASSERT_EQ(::chown(ini.c_str(), 0, gid), 0);
    ASSERT_EQ(::chmod(ini.c_str(), 0640), 0);
    registry.registerDataSource("ODBC Data Sources", "pg-Postgres", "PostgreSQL ANSI", values);
    ASSERT_EQ(::stat(ini.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_gid, gid);
    EXPECT_NE(readFile(ini).find("Password=secreto"), std::string::npos);
    EXPECT_NE(readFile(ini).find("[pg-Postgres]"), std::string::npos);
    if (previous) {
        ::setenv("ODBCSYSINI", saved.c_str(), 1);
    } else {
        ::unsetenv("ODBCSYSINI");
    }
}

}  // namespace
