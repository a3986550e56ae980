/*
 * Holds the table of actions and the entry points that run them. kActions describes each action;
 * infoOf, findCommand and allActions read it. Catalogue::startUp clears leftover bulk files and
 * registers the data source, and reports whether the tool is usable. Catalogue::run wraps the
 * context's dialogs and progress so that declines and stop requests are seen, builds a CopyGuard
 * for the databases known in advance, and journals the start. Only after that does it dispatch to
 * the action's work, then announce the copies made and journal the end with its outcome. The stop
 * flag reaches the progress, the session's connection and the guard.
 */
#include "actions/catalogue.h"

#include <algorithm>
#include <array>
#include <exception>
#include <stdexcept>
#include <string>

#include "actions/bulk_folder.h"
#include "actions/copy_guard.h"
#include "actions/messages.h"
#include "interaction/dialogs.h"
#include "interaction/progress.h"
#include "migration/bulk_load_file.h"
#include "odbc/data_source_setup.h"
#include "odbc/superuser_session.h"
#include "platform/data_source_registry.h"
#include "provision/database_creator.h"
#include "provision/role_creator.h"
#include "provision/upgrade_actions.h"
#include "safety/copy_settings.h"
#include "safety/journal.h"

namespace crearbd::actions {
namespace {

// The array's size is deduced from this list, here 11 entries. RouteMonth, ChooseDesktopFile and
// Migrate have an empty command, so findCommand never returns them and they are reached only by
// id. actionTag gives each of them a tag of its own.
constexpr std::array kActions{
    ActionInfo{ActionId::RegisterDataSource, "odbc", Operand::None, false,
               "crea el origen de datos ODBC pg-Postgres si falta"},
    ActionInfo{ActionId::CreateRole, "crear-usuario", Operand::None, true,
               "crea el usuario Tarvo en el servidor"},
    ActionInfo{ActionId::CreateDatabase, "crear-base", Operand::Database, true,
               "crea la base de datos NOMBRE con sus tablas"},
    ActionInfo{ActionId::UpgradeCorsal, "modificar-corsal", Operand::None, false,
               "modifica y crea tablas nuevas de las bases de datos"},
    ActionInfo{ActionId::BeforePrefoliar, "antes-de-prefoliar", Operand::None, false,
               "borra el trabajo del último mes antes de prefoliar"},
    ActionInfo{ActionId::RouteMonth, "", Operand::None, false, ""},
    ActionInfo{ActionId::ChooseDesktopFile, "", Operand::File, false, ""},
    ActionInfo{ActionId::Migrate, "", Operand::None, true, ""},
    ActionInfo{ActionId::MigrateFile, "migrar", Operand::File, true,
               "migra un fichero de escritorio a la base de datos de su clase"},
    ActionInfo{ActionId::RestoreCopy, "restaurar", Operand::File, true,
               "devuelve a su base de datos una copia de seguridad hecha por el programa"},
    ActionInfo{ActionId::CheckFile, "comprobar", Operand::File, true,
               "comprueba si un fichero de escritorio se puede migrar, sin cambiar nada"},
};

// The progress an action reports, which stops it once the program is asked to end: a step
// of a long table is where a migration that is only reading notices it. It keeps the labels
// the action set, so that a copy made in the middle of the action shows itself and then gives
// them back.
class StoppableProgress : public interaction::Progress, public CopyStatus {
  public:
    // Labels are checked for a stop in setStatus, setStatusPhase, setStatusObject, setPhaseLine
    // and stepProgress. Setting the maximum or position, painting, table positions and printed
    // text never throw, so a stop is noticed at the next label change or step.
    StoppableProgress(interaction::Progress& inner, const std::atomic<bool>* stop)
        : inner_(inner), stop_(stop) {}
    // check runs first, so a stopped action neither records nor shows the new labels. The saved
    // pair is what showCopyEnded restores.
    void setStatus(const std::string& phase, const std::string& object) override {
        check();
        phase_ = phase;
        object_ = object;
        inner_.setStatus(phase, object);
    }
    // Only the phase changes here. The saved object stays, so a later restore shows the new phase
    // with the last object.
    void setStatusPhase(const std::string& phase) override {
        check();
        phase_ = phase;
        inner_.setStatusPhase(phase);
    }
    void setStatusObject(const std::string& object) override {
        check();
        object_ = object;
        inner_.setStatusObject(object);
    }
    // This does not go through check and does not touch phase_ or object_. For example, while a
    // migration shows ("Migrando", "Contrato"), a copy shows "Espere." with its copying status.
    // showCopyEnded then puts ("Migrando", "Contrato") back.
    void showCopying(const std::string& database) override {
        inner_.setStatus("Espere.", messages::copyingStatus(database));
        inner_.paintStatus();
    }
    void showCopyEnded() override {
        inner_.setStatus(phase_, object_);
        inner_.paintStatus();
    }
    void setProgressMaximum(long long maximum) override { inner_.setProgressMaximum(maximum); }
    void setProgress(long long position) override { inner_.setProgress(position); }
    void stepProgress(long long amount) override {
        check();
        inner_.stepProgress(amount);
    }
    long long progress() const override { return inner_.progress(); }
    void paintStatus() override { inner_.paintStatus(); }
    void paintWindow() override { inner_.paintWindow(); }
    void setTablePosition(std::size_t index, std::size_t count) override {
        inner_.setTablePosition(index, count);
    }
    void setPhaseLine(const std::string& phase) override {
        check();
        inner_.setPhaseLine(phase);
    }
    void printText(const std::string& text) override { inner_.printText(text); }

  private:
    // A null stop_ means the action can never be stopped through the progress.
    void check() const {
        if (stop_ && stop_->load()) throw std::runtime_error(messages::kStopped);
    }
    interaction::Progress& inner_;
    const std::atomic<bool>* stop_;
    std::string phase_;
    std::string object_;
};

// The dialogs an action sees, noting whether a question was answered No: an action that
// stops after that was declined, not failed.
class WatchedDialogs : public interaction::Dialogs {
  public:
    // declined_ is sticky. Once any confirm is answered No it stays true, even if later questions
    // are answered Yes.
    explicit WatchedDialogs(interaction::Dialogs& inner) : inner_(inner) {}
    void message(const std::string& text) override { inner_.message(text); }
    void error(const std::string& text) override { inner_.error(text); }
    bool confirm(const std::string& text) override {
        const bool yes = inner_.confirm(text);
        declined_ = declined_ || !yes;
        return yes;
    }
    std::optional<std::string> openFile(const interaction::FileDialogRequest& request) override {
        return inner_.openFile(request);
    }
    bool declined() const { return declined_; }

  private:
    interaction::Dialogs& inner_;
    bool declined_ = false;
};

// done wins outright. Otherwise a No to any question makes the result Declined rather than Failed.
Outcome doneOr(bool done, const WatchedDialogs& dialogs) {
    if (done) return Outcome::Done;
    return dialogs.declined() ? Outcome::Declined : Outcome::Failed;
}

// Unlike the other actions, a false result here is always Failed, whatever the dialogs answered,
// and is followed by the kInactiveOnButton message.
Outcome registerDataSource(ActionContext& context) {
    if (odbc::crearOdbc(context.profile, platform::DataSourceRegistry(), context.dialogs)) {
        return Outcome::Done;
    }
    context.dialogs.message(messages::kInactiveOnButton);
    return Outcome::Failed;
}

// A file named in the request skips the dialog. A cancelled dialog returns nullopt and the action
// is Declined, with nothing chosen.
Outcome chooseDesktopFile(DesktopChoice& choice, const Request& request, ActionContext& context) {
    std::optional<std::string> path = request.file;
    if (!path) {
        path = context.dialogs.openFile({messages::kSourceFilterDescription,
                                         messages::kSourceFilterPatterns,
                                         messages::kSourceDefaultExtension});
    }
    if (!path) return Outcome::Declined;
    const bool opened = choice.choose(*path, context) == DesktopChoice::Result::Opened;
    // An opened file stays chosen (Migrar usable) even when this check then fails.
    try {
        choice.checkChosenFile();
    } catch (const std::exception& e) {
        context.dialogs.error(e.what());
    }
    return opened ? Outcome::Done : Outcome::Failed;
}

// The text mode's actions on a named file: chosen as the window's file dialog would, then
// migrated or checked.
Outcome onFile(DesktopChoice& choice, const Request& request, ActionContext& context) {
    // With no file in the request, an empty name is passed to choose. Only NotASource gets a
    // message here.
    switch (choice.choose(request.file.value_or(""), context)) {
        case DesktopChoice::Result::NotASource:
            context.dialogs.message(messages::kChooseCorrectly);
            return Outcome::Failed;
        case DesktopChoice::Result::NotOpened:
            return Outcome::Failed;
        case DesktopChoice::Result::Opened:
            break;
    }
    // Here a throw is not caught, unlike in chooseDesktopFile. It reaches Catalogue::run, which
    // shows it and ends the action Failed before any check or migration.
    choice.checkChosenFile();
    return request.id == ActionId::CheckFile ? choice.check(context) : choice.migrate(context);
}

// The databases that scripts change, each once, in the order they first come.
std::vector<std::string> databasesOf(const std::vector<provision::ScriptRun>& runs) {
    // The linear search keeps the order of first appearance. For example, runs on A, B, A give A,
    // B.
    std::vector<std::string> databases;
    for (const auto& run : runs) {
        if (std::find(databases.begin(), databases.end(), run.database) == databases.end())
            databases.push_back(run.database);
    }
    return databases;
}

// Runs scripts that log in as Tarvo, every database they change copied before the first.
void runScriptsAfterCopies(const std::vector<provision::ScriptRun>& runs, ActionContext& context) {
    // All copies are made before any script runs. A copy that throws stops the action with no
    // script run. Without a beforeChange, the scripts run with no copies.
    if (context.beforeChange) {
        for (const auto& database : databasesOf(runs))
            context.beforeChange->copy(database, Login::Tarvo);
    }
    provision::runScripts(runs, context.credentials, context.dialogs);
}

// context here is the watched one built in Catalogue::run, so its dialogs are `dialogs` and every
// confirm the work asks is recorded for doneOr.
Outcome dispatch(DesktopChoice& desktop, const Request& request, ActionContext& context,
                 const WatchedDialogs& dialogs, CopyGuard& guard) {
    switch (request.id) {
        case ActionId::RegisterDataSource:
            return registerDataSource(context);
        case ActionId::CreateRole:
            return doneOr(
                provision::createRoleTarvo(context.session, context.dialogs, context.credentials),
                dialogs);
        case ActionId::CreateDatabase:
            if (!request.database) throw std::logic_error("crear una base sin nombre");
            return doneOr(
                provision::crearBase(context.session, context.progress, context.dialogs,
                                     context.credentials, std::string(request.database->name),
                                     copyBefore(context, Login::Superuser)),
                dialogs);
        case ActionId::UpgradeCorsal:
            // These return Done whenever runScripts returns. They end Failed only through an
            // exception caught in Catalogue::run.
            runScriptsAfterCopies(provision::upgradeCorsalScripts(), context);
            return Outcome::Done;
        case ActionId::BeforePrefoliar:
            runScriptsAfterCopies(provision::beforePrefoliarScripts(), context);
            return Outcome::Done;
        // Unlike the two above, these scripts run without copies, even though run still notes
        // their databases with the guard.
        case ActionId::RouteMonth:
            provision::runScripts(provision::routeMonthScripts(), context.credentials,
                                  context.dialogs);
            return Outcome::Done;
        case ActionId::ChooseDesktopFile:
            return chooseDesktopFile(desktop, request, context);
        case ActionId::Migrate:
            return desktop.migrate(context);
        case ActionId::MigrateFile:
        case ActionId::CheckFile:
            return onFile(desktop, request, context);
        case ActionId::RestoreCopy:
            return restoreCopy(request.file.value_or(""), context, guard);
    }
    // Every enumerator returns above, so this is reached only with a value outside the enum.
    throw std::logic_error("acción desconocida");
}

// The action's name in the journal and in the names of its copies.
std::string actionTag(ActionId id) {
    // Migrate and MigrateFile share the tag "migrar", because MigrateFile's command is "migrar".
    // infoOf throws for an id missing from kActions.
    switch (id) {
        case ActionId::RouteMonth:
            return "ruta-mes";
        case ActionId::ChooseDesktopFile:
            return "seleccionar-origen";
        case ActionId::Migrate:
            return "migrar";
        default:
            return std::string(infoOf(id).command);
    }
}

// The databases an action is known to touch before it runs.
std::vector<std::string> databasesOf(const Request& request, const DesktopChoice& desktop) {
    // Databases noted before the action runs. RegisterDataSource, CreateRole, ChooseDesktopFile
    // and RestoreCopy give none. A file name that desktopKindOf does not recognise also gives
    // none.
    switch (request.id) {
        case ActionId::CreateDatabase:
            if (request.database) return {std::string(request.database->name)};
            break;
        case ActionId::UpgradeCorsal:
            return databasesOf(provision::upgradeCorsalScripts());
        case ActionId::BeforePrefoliar:
            return databasesOf(provision::beforePrefoliarScripts());
        case ActionId::RouteMonth:
            return databasesOf(provision::routeMonthScripts());
        case ActionId::Migrate:
            // Migrate goes by the file already chosen in the window. MigrateFile and CheckFile go
            // by the filename part of the requested path.
            if (const auto* kind = product::desktopKindOf(desktop.fileName()))
                return {std::string(kind->database->name)};
            break;
        case ActionId::MigrateFile:
        case ActionId::CheckFile:
            if (const auto* kind = product::desktopKindOf(
                    std::filesystem::path(request.file.value_or("")).filename().string()))
                return {std::string(kind->database->name)};
            break;
        default:
            break;
    }
    return {};
}

// Failed, and any value outside the enum, give "fallido".
const char* outcomeWord(Outcome outcome) {
    switch (outcome) {
        case Outcome::Done:
            return "hecho";
        case Outcome::Declined:
            return "rechazado";
        case Outcome::Failed:
            break;
    }
    return "fallido";
}

}  // namespace

// kActions has static storage, so the span stays valid for the life of the program.
std::span<const ActionInfo> allActions() { return kActions; }

const ActionInfo& infoOf(ActionId id) {
    const auto* found = std::find_if(kActions.begin(), kActions.end(),
                                     [id](const ActionInfo& a) { return a.id == id; });
    if (found == kActions.end()) throw std::logic_error("acción sin descripción");
    return *found;
}

// The early return for an empty command keeps the entries that have no command from matching.
const ActionInfo* findCommand(std::string_view command) {
    if (command.empty()) return nullptr;
    for (const ActionInfo& a : kActions) {
        if (a.command == command) return &a;
    }
    return nullptr;
}

// The two steps are tried independently. A bad folder setting does not prevent registering the
// data source. When crearOdbc throws, its error is shown, then kInactiveAtStart, and false is
// returned.
bool Catalogue::startUp(ActionContext& context) {
    // Bulk files of customers' data left behind by a migration that was killed. A wrong
    // folder setting is shown and the start goes on: only a migration needs the folder.
    try {
        migration::removeLeftoverBulkFiles(
            bulkLoadFolder(context.credentials, context.executableFolder));
    } catch (const std::exception& e) {
        context.dialogs.error(e.what());
    }
    bool ready = false;
    try {
        ready = odbc::crearOdbc(context.profile, platform::DataSourceRegistry(), context.dialogs);
    } catch (const std::exception& e) {
        context.dialogs.error(e.what());
    }
    if (!ready) context.dialogs.message(messages::kInactiveAtStart);
    return ready;
}

Outcome Catalogue::run(const Request& request, ActionContext& context) {
    // These wrappers must exist before anything runs, so that both the questions and the stop flag
    // are observed from the first step.
    WatchedDialogs dialogs(context.dialogs);
    StoppableProgress progress(context.progress, context.stop);
    context.session.conecPos().stopWhen(context.stop);
    // The guard receives the progress wrapper, which is also a CopyStatus, so a copy shows itself
    // in the status and then restores the action's labels.
    CopyGuard guard(context.credentials, context.session, actionTag(request.id), programs_,
                    context.stop, &progress);
    // Databases are noted before the journal's start record, so that the record lists them.
    for (const auto& database : databasesOf(request, desktop_)) guard.noteDatabase(database);
    // beforeChange points at this guard, so copyBefore and runScriptsAfterCopies copy through it.
    // The dialogs and progress are replaced by the wrappers.
    ActionContext watched{dialogs,         progress,
                          context.session, context.credentials,
                          context.profile, context.executableFolder,
                          context.stop,    &guard};
    // No action runs unrecorded: a journal that cannot be written stops it here.
    std::optional<safety::Journal> journal;
    // The journal is opened and its start record written before dispatch. If either fails, the
    // action ends Failed without doing anything.
    try {
        journal.emplace(safety::journalFile(context.credentials));
        journal->write({actionTag(request.id), guard.databases(), "inicio", "", {}});
    } catch (const std::exception& e) {
        dialogs.error(e.what());
        return Outcome::Failed;
    }
    // Failed is the default, so an exception from dispatch leaves the outcome Failed.
    Outcome outcome = Outcome::Failed;
    try {
        outcome = dispatch(desktop_, request, watched, dialogs, guard);
    } catch (const std::exception& e) {
        dialogs.error(e.what());
    } catch (...) {
        dialogs.error(messages::kUnknownError);
    }
    // Copies are announced whatever the outcome, including after a failure.
    for (const auto& copy : guard.copies()) dialogs.message(copyAnnouncement(copy));
    // An action that ended after the program was asked to end did not end as asked.
    if (context.stop && context.stop->load()) outcome = Outcome::Failed;
    // journal is engaged here, since the emplace above succeeded. A failure to write the end
    // record is shown but does not change the returned outcome.
    try {
        journal->write({actionTag(request.id), guard.databases(), "fin", outcomeWord(outcome),
                        guard.copies()});
    } catch (const std::exception& e) {
        dialogs.error(e.what());
    }
    return outcome;
}

}  // namespace crearbd::actions
