#include "provision/upgrade_actions.h"

#include "interaction/dialogs.h"
#include "odbc/connection_failure.h"
#include "odbc/server_attributes.h"
#include "platform/credentials.h"
#include "platform/odbc_connection.h"
#include "scripts/script_catalog.h"

namespace crearbd::provision {

std::vector<ScriptRun> modificarCorsalScripts() {
    return {{"QNueva", "Corsal"},
            {"QModExportar", "Exportar"},
            {"QModEmpres", "Empres"},
            {"QNewExp", "Exportar"},
            {"QNewEmp", "Empres"}};
}

std::vector<ScriptRun> rutaMesScripts() { return {{"QRutaMes", "Corsal"}}; }

std::vector<ScriptRun> antesDePrefoliarScripts() { return {{"QAntesPrefoliar", "Corsal"}}; }

void runScripts(const std::vector<ScriptRun>& runs, const platform::Credentials& credentials,
                interaction::Dialogs& dialogs) {
    const std::string& claveRol = credentials.require(platform::Credentials::kClaveRol);
    for (const ScriptRun& run : runs) {
        platform::OdbcConnection connection;
        odbc::openExplaining(connection, odbc::upgradeAttributes(claveRol, run.database), "Tarvo",
                             run.database);
        scripts::executeScript(connection, run.component, credentials);
    }
    dialogs.message("Proceso realizado satisfactoriamente");
}

}  // namespace crearbd::provision
