// How the Exportar and Ex_brena schema scripts run: their opening lines, and that each runs
// as one transaction, so that a failure anywhere leaves the database as it was.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/db_error.h"
#include "scripts/script_catalog.h"
#include "support/schema_expectations.h"

namespace crearbd::test {
namespace {

// The connection settings with which every schema script begins.
const std::vector<std::string> kPrologue = {
    "SET statement_timeout = 0;",
    "SET client_encoding = 'SQL_ASCII';",
    "SET standard_conforming_strings = off;",
    "SET check_function_bodies = false;",
    "SET client_min_messages = warning;",
    "SET escape_string_warning = off;",
    "SET search_path = public, pg_catalog;",
    "SET default_tablespace = '';",
    "SET default_with_oids = false;",
};

struct ScriptCase {
    std::string database;
    std::string component;
    std::string tableCount;
    std::string firstClash;   // the table whose creation fails when the schema is there
    std::string markerTable;  // a table that the second run touches before failing
    std::string markerInsert;
};

const std::vector<ScriptCase> kScripts = {
    {"Exportar", "qExportar", "10", "ex_tipometro", "ex_consumo_estado",
     "insert into ex_consumo_estado (idoficina, idruta) values (1, 1)"},
    {"Ex_brena", "qEx_brena", "3", "ex_cuentasxcobrar", "ex_empresamesano",
     "insert into ex_empresamesano values (1, 1, '2024')"},
};

std::string publicTableCount(platform::OdbcConnection& c) {
    return queryValue(c,
                      "select count(*) from pg_class where relnamespace = 'public'::regnamespace "
                      "and relkind = 'r'")
        .value_or("");
}

TEST(SchemaScriptText, GivesTheDatabaseToTarvoThenSetsThePrologue) {
    for (const auto& s : kScripts) {
        SCOPED_TRACE(s.component);
        std::vector<std::string> expected = {"ALTER DATABASE \"" + s.database +
                                             "\" OWNER TO \"Tarvo\";"};
        expected.insert(expected.end(), kPrologue.begin(), kPrologue.end());
        const auto lines = scripts::scriptLines(s.component);
        ASSERT_GE(lines.size(), expected.size());
        EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + expected.size()),
                  expected);
        EXPECT_EQ(scripts::schemaComponentFor(s.database), s.component);
    }
}

TEST(SchemaScriptRun, SecondRunFailsWholeAndKeepsTheFirst) {
    for (const auto& s : kScripts) {
        SCOPED_TRACE(s.component);
        recreateDatabase(s.database);
        auto db = connectSuperuser(s.database);
        db->execute(s.markerInsert);

        EXPECT_TRUE(refused([&] { runScript(*db, s.component); }, "42P07", s.firstClash));
        // Exportar drops ex_consumo_estado before it fails: the drop is undone with the rest.
        EXPECT_EQ(rowCount(*db, s.markerTable), 1);
        EXPECT_EQ(publicTableCount(*db), s.tableCount);
        EXPECT_EQ(databaseOwner(*db, s.database), "Tarvo");
    }
}

TEST(SchemaScriptRun, AFailingLastStatementUndoesTheWholeScript) {
    for (const auto& s : kScripts) {
        SCOPED_TRACE(s.component);
        recreateDatabase(s.database, false);
        auto db = connectSuperuser(s.database);
        // Owned by the superuser, so that the script's own ALTER DATABASE shows if it stays.
        db->execute("ALTER DATABASE \"" + s.database + "\" OWNER TO " + kSuperuser);

        auto lines = scripts::scriptLines(s.component);
        lines.push_back(
            "ALTER TABLE ONLY no_existe ADD CONSTRAINT no_existe_pkey PRIMARY KEY (x);");
        EXPECT_THROW(db->execute(joined(lines, "\r\n")), platform::DbError);

        EXPECT_EQ(publicTableCount(*db), "0");
        EXPECT_EQ(databaseOwner(*db, s.database), kSuperuser);

        // The script as it stands then installs on the same database.
        runScript(*db, s.component);
        EXPECT_EQ(publicTableCount(*db), s.tableCount);
        EXPECT_EQ(databaseOwner(*db, s.database), "Tarvo");
    }
}

}  // namespace
}  // namespace crearbd::test
