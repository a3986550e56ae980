#pragma once

#include <string>
#include <vector>

namespace crearbd::interaction {
class Dialogs;
}
namespace crearbd::platform {
class Credentials;
}

namespace crearbd::provision {

// One script of an upgrade or maintenance action and the database its connection uses.
struct ScriptRun {
    std::string component;
    std::string database;
};

// The scripts of each action, in order.
std::vector<ScriptRun> upgradeCorsalScripts();    // "Modificar y crear tablas nuevas de Corsal"
std::vector<ScriptRun> routeMonthScripts();       // "Ruta_Mes"
std::vector<ScriptRun> beforePrefoliarScripts();  // "Antes de Prefoliar"

// Runs each script on a connection of its own, logged in as Tarvo with ClaveRol, and
// stops at the first failure (raised with the server's text). Only when every script
// ran does it show "Proceso realizado satisfactoriamente".
void runScripts(const std::vector<ScriptRun>& runs, const platform::Credentials& credentials,
                interaction::Dialogs& dialogs);

}  // namespace crearbd::provision
