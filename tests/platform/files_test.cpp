// The diagnostic files: whatever another account planted at the name is replaced, never
// opened, followed or written through.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/diagnostic_file.h"
#include "support/test_files.h"

namespace fs = std::filesystem;
using crearbd::test::readFile;

namespace {

mode_t currentUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

class DiagnosticFileTest : public ::testing::Test {
  protected:
    void SetUp() override { std::ofstream(dir_ / "victima") << "no se toca\n"; }
    crearbd::test::WorkingFolder work_;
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
        fs::remove(target);
        c.plant(target);
        // A FIFO opened for writing would block here until someone read it.
        crearbd::platform::writeDiagnosticFile("CreaDB2.txt", statement);
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target)));
        EXPECT_EQ(readFile(target), statement + "\r\n");
        EXPECT_EQ(fs::hard_link_count(target), 1u);
        EXPECT_EQ(fs::status(target).permissions() & fs::perms::mask,
                  fs::perms(0644 & ~currentUmask()));
        EXPECT_EQ(readFile(dir_ / "victima"), "no se toca\n");
        EXPECT_FALSE(fs::exists(dir_ / "no-existe"));
        // No temporary file is left beside it.
        std::size_t entries = 0;
        for (const auto& e : fs::directory_iterator(dir_)) entries += e.path() != target;
        EXPECT_EQ(entries, 1u);  // victima
    }
}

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

}  // namespace
