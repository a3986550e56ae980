#pragma once

// The actions the tool offers, written once for both front ends. The window maps each
// button onto one, the text mode its command line; neither knows what an action does,
// asks or says. Each action takes what it needs from an ActionContext and ends with an
// Outcome; whatever it lets through is shown as an error (the "default handler") and
// makes it Failed.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "actions/action_context.h"
#include "actions/desktop_choice.h"
#include "product/databases.h"
#include "safety/database_copier.h"

namespace crearbd::actions {

enum class ActionId {
    RegisterDataSource,  // "Crear conección ODBC con PosgreSQL"
    CreateRole,          // "Crear Usuario Tarvo"
    CreateDatabase,      // "Crear base de datos ..." (one of the five)
    UpgradeCorsal,       // "Modificar y crear tablas nuevas de Corsal"
    BeforePrefoliar,     // "Antes de Prefoliar"
    RouteMonth,          // "Ruta_Mes", hidden in the window, not offered by the text mode
    ChooseDesktopFile,   // "Seleccionar base de datos de TARVO origen de datos"
    Migrate,             // "Migrar hacia PostgreSQL", on the file chosen last
    MigrateFile,         // the text mode's choice of a named file followed by Migrate
    RestoreCopy,         // the text mode's "restaurar": a copy put back into its database
    CheckFile,           // the text mode's check of a named file: the migration rolled back
};

// What an action needs besides the context.
enum class Operand { None, Database, File };

struct ActionInfo {
    ActionId id;
    std::string_view command;  // its name in the text mode; empty where it has none
    Operand operand;
    bool needsPassword;     // it logs in as postgres with the typed password
    std::string_view help;  // the text mode's one-line description, Spanish
};

// Every action, in the order the text mode's help lists them.
std::span<const ActionInfo> allActions();
const ActionInfo& infoOf(ActionId id);
// The action of a text-mode command name; null when there is none.
const ActionInfo* findCommand(std::string_view command);

// One run of an action: which, and its operand.
struct Request {
    Request(ActionId action, const product::Database* target = nullptr,
            std::optional<std::string> path = std::nullopt)
        : id(action), database(target), file(std::move(path)) {}

    ActionId id;
    const product::Database* database;  // Operand::Database
    std::optional<std::string> file;    // Operand::File
};

// The actions with what lives between them: the desktop source chosen last (ConecAcc and
// FicheroOrigen). The window keeps one for its whole life, the text mode one per run.
class Catalogue {
  public:
    // What both front ends do when they start: remove bulk files left by a migration that
    // was killed, then make sure the data source exists. True when it does; otherwise the
    // start-up message has been shown and only the data-source action makes sense.
    bool startUp(ActionContext& context);

    // Runs one action to its end; never raises. A line goes to the journal of actions as it
    // starts and another as it ends; a database that the action changes is copied first, and
    // each copy is named after the action's own messages.
    Outcome run(const Request& request, ActionContext& context);

    // The programs that make and read the copies (tests name others).
    void setClientPrograms(safety::ClientPrograms programs) { programs_ = std::move(programs); }

    // The desktop source chosen last, open or not.
    const DesktopChoice& desktopChoice() const { return desktop_; }

  private:
    DesktopChoice desktop_;
    safety::ClientPrograms programs_;
};

}  // namespace crearbd::actions
