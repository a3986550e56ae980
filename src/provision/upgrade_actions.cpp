/*
 * Builds the script lists of the upgrade and maintenance actions from the product's database
 * table. runScripts executes a list in order, one connection per entry, logged in as Tarvo.
 */
#include "provision/upgrade_actions.h"

#include "interaction/dialogs.h"
#include "odbc/connection_failure.h"
#include "odbc/server_attributes.h"
#include "platform/credentials.h"
#include "platform/odbc_connection.h"
#include "product/databases.h"
#include "provision/messages.h"
#include "scripts/script_catalog.h"

namespace crearbd::provision {

// Round 0, then round 1, each in table order. For example, round 0 gives QNueva on Corsal,
// QModExportar on Exportar and QModEmpres on Empres; round 1 gives QNewExp and QNewEmp. That makes
// five runs, since the empty entries of Ex_brena and Brena are skipped.
std::vector<ScriptRun> upgradeCorsalScripts() {
    std::vector<ScriptRun> runs;
    for (std::size_t round = 0; round < 2; ++round) {
        for (const product::Database* database : product::kDatabases) {
            const std::string_view script = database->upgradeScripts[round];
            if (!script.empty()) runs.push_back({std::string(script), std::string(database->name)});
        }
    }
    return runs;
}

std::vector<ScriptRun> routeMonthScripts() {
    return {{"QRutaMes", std::string(product::kCorsal.name)}};
}

std::vector<ScriptRun> beforePrefoliarScripts() {
    return {{"QAntesPrefoliar", std::string(product::kCorsal.name)}};
}

void runScripts(const std::vector<ScriptRun>& runs, const platform::Credentials& credentials,
                interaction::Dialogs& dialogs) {
    // Read once before any connection, so a missing ClaveRol stops the action before any script
    // runs.
    const std::string& claveRol = credentials.require(platform::Credentials::kClaveRol);
    for (const ScriptRun& run : runs) {
        // Declared inside the loop, so each run gets a new connection to its own database.
        platform::OdbcConnection connection;
        odbc::openExplaining(connection, odbc::upgradeAttributes(claveRol, run.database), "Tarvo",
                             run.database);
        scripts::executeScript(connection, run.component, credentials);
    }
    dialogs.message(kProcessDone);
}

}  // namespace crearbd::provision
