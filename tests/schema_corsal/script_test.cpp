// The Corsal schema script as text and as one command: its opening lines, where the
// initial password goes, and what it does on a database that is not empty.

#include <gtest/gtest.h>

#include <algorithm>

#include "corsal_expected.h"
#include "platform/credentials.h"
#include "scripts/script_catalog.h"
#include "support/schema_expectations.h"

namespace crearbd::test::corsal {
namespace {

TEST(CorsalScript, OpensWithTheIndentedSettingsAndIndentsItsSeedRows) {
    const auto lines = scripts::scriptLines("qCorsal");
    const std::vector<std::string> prologue = {
        " SET statement_timeout = 0;",
        " SET client_encoding = 'SQL_ASCII';",
        " SET standard_conforming_strings = off;",
        " SET check_function_bodies = false;",
        " SET client_min_messages = warning;",
        " SET escape_string_warning = off;",
        " SET search_path = public, pg_catalog;",
        " SET default_tablespace = '';",
        " SET default_with_oids = false;",
    };
    ASSERT_GT(lines.size(), prologue.size());
    // The guard above keeps begin() + 9 inside the vector. The first nine lines must match the
    // settings exactly, leading blank included.
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 9), prologue);

    // Every seed line begins with one blank; the office row spans two lines.
    std::size_t inserts = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto& line = lines[i];
        // A line counts if it contains "insert into" anywhere, so an insert that does not start
        // with one blank fails the prefix check below instead of being skipped.
        if (line.find("insert into") == std::string::npos) continue;
        ++inserts;
        // rfind(text, 0) == 0 is a prefix test: it looks only for a match that starts at position
        // 0.
        EXPECT_EQ(line.rfind(" insert into ", 0), 0u) << line;
        if (line.rfind(" insert into oficina ", 0) == 0) {
            EXPECT_EQ(line.back(), ' ');
            // The office row must end in a blank and continue on the next line with " values(".
            // The ASSERT stops the test before it reads past the last line.
            ASSERT_LT(i + 1, lines.size());
            EXPECT_EQ(lines[i + 1].rfind(" values(", 0), 0u) << lines[i + 1];
        }
    }
    // The office row is counted once, through its first line.
    EXPECT_EQ(inserts, 25u);
}

TEST(CorsalScript, NeedsOnlyTheInitialPasswordAndPutsItInTwice) {
    // The password holds a single quote. Rendering must double it inside the SQL literal, which is
    // why the text is searched for 'x''y'.
    const auto credentials = platform::Credentials::fromValues(
        {{platform::Credentials::kClaveAdministradorInicial, "x'y"}});
    const std::string text = scripts::renderScript("qCorsal", credentials);
    std::size_t found = 0;
    // Each search restarts one character after the last hit, so every occurrence is counted once.
    for (auto at = text.find("'x''y'"); at != std::string::npos; at = text.find("'x''y'", at + 1)) {
        ++found;
    }
    EXPECT_EQ(found, 2u);
    // No "{{" may remain, so every placeholder in the script was filled from this single
    // credential.
    EXPECT_EQ(text.find("{{"), std::string::npos);
}

TEST(CorsalScript, FailsWholeOnADatabaseThatAlreadyHoldsATableOfIt) {
    // The last table it creates already exists: everything before it is undone too.
    recreateDatabase("Corsal", false);
    auto c = connectSuperuser("Corsal");
    // recreateDatabase with false leaves the database without the script's tables. This one table
    // collides with the script's last CREATE TABLE.
    c->execute("create table usuario_claves (x integer)");
    // 42P07 is PostgreSQL's duplicate-table state. This refused overload runs a callable rather
    // than a SQL string.
    EXPECT_TRUE(refused([&] { runScript(*c, "qCorsal"); }, "42P07", "usuario_claves"));
    // Only the pre-made table survives, so the script's earlier tables and views were rolled back
    // with the failure.
    EXPECT_EQ(tablesOf(*c), std::vector<std::string>{"usuario_claves"});
    EXPECT_TRUE(viewsOf(*c).empty());
}

TEST(CorsalScript, RunTwiceFailsAtTheFirstTableAndKeepsTheFirstRun) {
    recreateDatabase("Corsal");
    auto c = connectSuperuser("Corsal");
    // Here the database already holds the full schema, so the second run collides at contrato. The
    // seed rows checked below show the first run is untouched.
    EXPECT_TRUE(refused([&] { runScript(*c, "qCorsal"); }, "42P07", "contrato"));
    EXPECT_EQ(rowCount(*c, "usuario"), 1);
    EXPECT_EQ(rowCount(*c, "meses"), 12);
}

TEST(CorsalScript, ReplacesALeftOverConsumptionStateTable) {
    recreateDatabase("Corsal", false);
    auto c = connectSuperuser("Corsal");
    // The left-over table has a foreign column and one row. After the script runs it must have the
    // expected columns and no rows.
    c->execute(
        "create table ex_consumo_estado (viejo integer); "
        "insert into ex_consumo_estado values (1)");
    runScript(*c, "qCorsal");

    // The expected table list must contain ex_consumo_estado, because the search result is
    // dereferenced directly.
    const auto& expected = *std::find_if(tables().begin(), tables().end(), [](const auto& t) {
        return t.name == "ex_consumo_estado";
    });
    std::vector<std::string> names;
    for (const auto& column : columnsOf(*c, "ex_consumo_estado")) names.push_back(column.name);
    std::vector<std::string> expectedNames;
    for (const auto& column : expected.columns) expectedNames.push_back(column.name);
    // Only column names, in order, are compared here, not their types or defaults.
    EXPECT_EQ(names, expectedNames);
    EXPECT_EQ(rowCount(*c, "ex_consumo_estado"), 0);
}

}  // namespace
}  // namespace crearbd::test::corsal
