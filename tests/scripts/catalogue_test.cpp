// Every script the tool carries loads whole, names only the five settings, and is run by
// some action.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <set>
#include <string>

#include "platform/credentials.h"
#include "provision/upgrade_actions.h"
#include "scripts/script_catalog.h"

using namespace crearbd;

namespace {

// The .sql files compiled in, by name without ".sql".
std::set<std::string> resourceFiles() {
    std::set<std::string> out;
    for (const QString& entry : QDir(QStringLiteral(":/sql")).entryList(QDir::Files)) {
        if (entry.endsWith(QStringLiteral(".sql"))) out.insert(entry.chopped(4).toStdString());
    }
    return out;
}

// The components the program runs: the five schema scripts and those of the actions.
std::set<std::string> componentsRun() {
    std::set<std::string> out;
    for (const char* database : {"Corsal", "Exportar", "Empres", "Ex_brena", "Brena"}) {
        const auto component = scripts::schemaComponentFor(database);
        EXPECT_TRUE(component) << database;
        if (component) out.insert(*component);
    }
    for (const auto& runs : {provision::upgradeCorsalScripts(), provision::routeMonthScripts(),
                             provision::beforePrefoliarScripts()}) {
        for (const auto& run : runs) out.insert(run.component);
    }
    return out;
}

TEST(ScriptCatalogue, EveryFileIsUsedAndEveryScriptLoadsWhole) {
    const std::set<std::string> files = resourceFiles();
    ASSERT_FALSE(files.empty());
    std::set<std::string> used;
    for (const std::string& component : componentsRun()) {
        SCOPED_TRACE(component);
        std::size_t expectedLines = 0;
        for (const std::string& file : scripts::scriptFiles(component)) {
            EXPECT_TRUE(files.count(file)) << file << ".sql no está en el catálogo";
            used.insert(file);
            QFile f(QStringLiteral(":/sql/") + QString::fromStdString(file) +
                    QStringLiteral(".sql"));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << file;
            const QByteArray text = f.readAll();
            expectedLines += static_cast<std::size_t>(text.count('\n')) +
                             (text.isEmpty() || text.endsWith('\n') ? 0 : 1);
        }
        // The lines of all its files, none left out.
        EXPECT_EQ(scripts::scriptLines(component).size(), expectedLines);
        EXPECT_NO_THROW(scripts::maskedScript(component));
    }
    EXPECT_EQ(used, files);
}

TEST(ScriptCatalogue, EveryMarkerNamesOneOfTheFiveSettings) {
    std::set<std::string> markers;
    for (const std::string& file : resourceFiles()) {
        for (const std::string& line : scripts::scriptLines(file)) {
            for (std::size_t open = line.find("{{"); open != std::string::npos;
                 open = line.find("{{", open + 2)) {
                const std::size_t close = line.find("}}", open + 2);
                ASSERT_NE(close, std::string::npos) << file << ": " << line;
                const std::string name = line.substr(open + 2, close - open - 2);
                EXPECT_TRUE(scripts::isSettingName(name)) << file << ": {{" << name << "}}";
                markers.insert(name);
            }
        }
    }
    // The scripts that put in secrets still do.
    EXPECT_EQ(markers, (std::set<std::string>{platform::Credentials::kClaveRol,
                                              platform::Credentials::kClaveAdministradorInicial}));
    for (const char* name : platform::Credentials::kNames)
        EXPECT_TRUE(scripts::isSettingName(name));
    for (const char* name : {"claverol", "ClaveRol ", "", "Clave"}) {
        EXPECT_FALSE(scripts::isSettingName(name)) << "[" << name << "]";
    }
}

// "Modificar y crear tablas nuevas de Corsal": every database's first script, then every
// second one, each on its own database.
TEST(ScriptCatalogue, TheUpgradeRunsItsScriptsInTheirOrderOnTheirDatabases) {
    std::vector<std::string> runs;
    for (const auto& run : provision::upgradeCorsalScripts()) {
        runs.push_back(run.component + "@" + run.database);
    }
    EXPECT_EQ(runs, (std::vector<std::string>{"QNueva@Corsal", "QModExportar@Exportar",
                                              "QModEmpres@Empres", "QNewExp@Exportar",
                                              "QNewEmp@Empres"}));
}

}  // namespace
