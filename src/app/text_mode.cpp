#include "app/text_mode.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QLocale>
#include <array>
#include <clocale>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>

#include "app/bulk_folder.h"
#include "app/console_dialogs.h"
#include "app/console_progress.h"
#include "app/terminal.h"
#include "migration/bulk_load_file.h"
#include "migration/migration_engine.h"
#include "migration/source_preparation.h"
#include "migration/source_rules.h"
#include "odbc/data_source_setup.h"
#include "odbc/superuser_session.h"
#include "platform/credentials.h"
#include "platform/data_source_registry.h"
#include "platform/desktop/desktop_error.h"
#include "platform/desktop/desktop_source.h"
#include "platform/trusted_files.h"
#include "provision/database_creator.h"
#include "provision/role_creator.h"
#include "provision/upgrade_actions.h"

#ifndef CREARBD_VERSION
#define CREARBD_VERSION "desarrollo"
#endif

namespace crearbd::app {
namespace {

enum class Action {
    Help,
    Version,
    Odbc,
    CrearUsuario,
    CrearBase,
    ModificarCorsal,
    AntesDePrefoliar,
    Migrar
};

struct ActionName {
    const char* name;
    Action action;
    bool operand;   // takes one operand
    bool password;  // needs the postgres password
};

constexpr std::array kActions{
    ActionName{"odbc", Action::Odbc, false, false},
    ActionName{"crear-usuario", Action::CrearUsuario, false, true},
    ActionName{"crear-base", Action::CrearBase, true, true},
    ActionName{"modificar-corsal", Action::ModificarCorsal, false, false},
    ActionName{"antes-de-prefoliar", Action::AntesDePrefoliar, false, false},
    ActionName{"migrar", Action::Migrar, true, true},
};

constexpr std::array<const char*, 5> kDatabases{"Corsal", "Exportar", "Empres", "Ex_brena",
                                                "Brena"};

// A command line that cannot be understood (exit status 2).
class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct Command {
    Action action = Action::Help;
    bool needsPassword = false;
    std::string operand;
    bool yes = false;
    std::optional<std::string> passwordFile;
};

Command parse(const std::vector<std::string>& arguments) {
    Command command;
    std::optional<ActionName> chosen;
    std::vector<std::string> operands;
    bool help = false, version = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        if (a == "--help" || a == "-h") {
            help = true;
        } else if (a == "--version") {
            version = true;
        } else if (a == "--si") {
            command.yes = true;
        } else if (a == "--clave-fichero" || a.starts_with("--clave-fichero=")) {
            std::string file;
            if (a == "--clave-fichero") {
                if (i + 1 == arguments.size())
                    throw UsageError("Falta el fichero de --clave-fichero.");
                file = arguments[++i];
            } else {
                file = a.substr(std::string("--clave-fichero=").size());
            }
            if (file.empty()) throw UsageError("Falta el fichero de --clave-fichero.");
            command.passwordFile = file;
        } else if (a.starts_with("-") && a != "-") {
            throw UsageError("Opción desconocida: " + a);
        } else if (!chosen) {
            for (const ActionName& n : kActions) {
                if (a == n.name) chosen = n;
            }
            if (!chosen) throw UsageError("Acción desconocida: " + a);
        } else {
            operands.push_back(a);
        }
    }
    if (help) return command;
    if (version) {
        command.action = Action::Version;
        return command;
    }
    if (!chosen) throw UsageError("Falta la acción.");
    command.action = chosen->action;
    command.needsPassword = chosen->password;
    if (operands.size() > (chosen->operand ? 1u : 0u)) {
        throw UsageError(std::string("Sobra un argumento de ") + chosen->name + ": " +
                         operands.back());
    }
    if (chosen->operand && operands.empty()) {
        throw UsageError(std::string("Falta el argumento de ") + chosen->name + ".");
    }
    if (chosen->operand) command.operand = operands.front();
    if (command.action == Action::CrearBase) {
        bool known = false;
        for (const char* d : kDatabases) known = known || command.operand == d;
        if (!known) {
            throw UsageError("Base de datos desconocida: " + command.operand +
                             " (Corsal, Exportar, Empres, Ex_brena o Brena).");
        }
    }
    return command;
}

void printUsage(const std::string& program) {
    std::printf("Uso: %s                       abre la ventana\n", program.c_str());
    std::printf("     %s [opciones] ACCIÓN     ejecuta la acción en el terminal\n",
                program.c_str());
    std::fputs(
        "\n"
        "Acciones:\n"
        "  odbc                      crea el origen de datos ODBC pg-Postgres si falta\n"
        "  crear-usuario             crea el usuario Tarvo en el servidor\n"
        "  crear-base NOMBRE         crea la base de datos NOMBRE (Corsal, Exportar, Empres,\n"
        "                            Ex_brena o Brena) con sus tablas\n"
        "  modificar-corsal          modifica y crea tablas nuevas de Corsal, Exportar y\n"
        "                            Empres\n"
        "  antes-de-prefoliar        borra el trabajo del último mes de Corsal\n"
        "  migrar FICHERO            migra un Corsal.mdb a la base Corsal o un Empres.mdb a\n"
        "                            la base Empres\n"
        "\n"
        "Opciones:\n"
        "  --clave-fichero FICHERO   lee la clave del usuario postgres de la primera línea\n"
        "                            de FICHERO; sin ella se pide en el terminal sin mostrarla\n"
        "  --si                      responde Sí a las preguntas; sin terminal y sin --si\n"
        "                            se responde No\n"
        "  --help                    muestra esta ayuda\n"
        "  --version                 muestra la versión\n"
        "\n"
        "Estado de salida: 0 la acción se hizo; 1 falló o se respondió No a una pregunta\n"
        "(no se hizo nada); 2 la orden está mal escrita.\n",
        stdout);
}

// The postgres password: the first line of the file given, or typed on the terminal.
std::string readPassword(const Command& command, Terminal& terminal) {
    if (command.passwordFile) return platform::readPasswordFile(*command.passwordFile);
    if (!terminal.available()) {
        throw UsageError(
            "No hay terminal donde pedir la clave del usuario postgres: use --clave-fichero "
            "FICHERO.");
    }
    std::fflush(stdout);
    const auto typed = terminal.askSecret("Escriba la clave del usuario Postgres: ");
    if (!typed) throw std::runtime_error("No se escribió la clave del usuario postgres.");
    return *typed;
}

enum class Outcome { Done, Declined, Failed };

// The window's choice of a source followed by "Migrar hacia PostgreSQL": the file is
// accepted by its bare name and opened with its kind's password, an Empres.mdb is checked
// for what its orphan rule reads, and after the question the engine migrates it into the
// database of its kind.
Outcome migrarFichero(const std::string& path, odbc::SuperuserSession& session,
                      interaction::Progress& progress, interaction::Dialogs& dialogs,
                      const platform::Credentials& credentials) {
    const migration::SourceKind* kind =
        migration::sourceKindOf(std::filesystem::path(path).filename().string());
    if (!kind) {
        dialogs.message("Seleccione correctamente el fichero Corsal.mdb o Empres.mdb");
        return Outcome::Failed;
    }
    const std::string target(kind->database);
    const std::string& password = credentials.require(std::string(kind->credential));
    std::optional<platform::DesktopSource> source;
    try {
        source = platform::DesktopSource::open(path, password);
    } catch (const platform::DesktopError&) {
        dialogs.message("Seleccione correctamente el fichero Corsal.mdb o Empres.mdb");
        return Outcome::Failed;
    }
    migration::checkOrphanRule(*source, target);
    const auto folder =
        bulkLoadFolder(credentials, QCoreApplication::applicationDirPath().toStdString());
    // Bulk files of customers' data left behind by a migration that was killed.
    migration::removeLeftoverBulkFiles(folder);
    if (!dialogs.confirm("Con esta operación perderá toda la información que contiene "
                         "actualmente la base de datos.\n ¿Desea continuar de todas formas?")) {
        return Outcome::Declined;
    }
    return migration::migrarBase(session, progress, dialogs, *source, target, folder)
               ? Outcome::Done
               : Outcome::Failed;
}

Outcome run(const Command& command, const odbc::HostProfile& profile,
            odbc::SuperuserSession& session, ConsoleProgress& progress, ConsoleDialogs& dialogs,
            const platform::Credentials& credentials) {
    const platform::DataSourceRegistry registry;
    if (command.action == Action::Odbc) {
        if (odbc::crearOdbc(profile, registry, dialogs)) return Outcome::Done;
        dialogs.message(
            "No se ha configurado el ODBC para la conexión con PostgreSQL. El programa quedará "
            "inactivo.");
        return Outcome::Failed;
    }
    // As at the window's start: every other action needs the data source.
    if (!odbc::crearOdbc(profile, registry, dialogs)) {
        dialogs.message(
            "No se ha configurado el ODBC para la conexcción con PostgreSQL. El programa "
            "quedará inactivo.");
        return Outcome::Failed;
    }
    switch (command.action) {
        case Action::CrearUsuario:
            provision::crearUsuarioTarvo(session, dialogs, credentials);
            return Outcome::Done;
        case Action::CrearBase:
            if (provision::crearBase(session, progress, dialogs, credentials, command.operand)) {
                return Outcome::Done;
            }
            return dialogs.declined() ? Outcome::Declined : Outcome::Failed;
        case Action::ModificarCorsal:
            provision::runScripts(provision::modificarCorsalScripts(), credentials, dialogs);
            return Outcome::Done;
        case Action::AntesDePrefoliar:
            provision::runScripts(provision::antesDePrefoliarScripts(), credentials, dialogs);
            return Outcome::Done;
        case Action::Migrar:
            return migrarFichero(command.operand, session, progress, dialogs, credentials);
        default:
            return Outcome::Failed;
    }
}

}  // namespace

int runTextMode(const std::string& programName, const std::vector<std::string>& arguments,
                const odbc::HostProfile& profile) {
    Command command;
    try {
        command = parse(arguments);
    } catch (const UsageError& e) {
        std::fprintf(stderr, "%s\nUse %s --help para ver el uso.\n", e.what(), programName.c_str());
        return 2;
    }
    if (command.action == Action::Help) {
        printUsage(programName);
        return 0;
    }
    if (command.action == Action::Version) {
        std::printf("%s %s\n", programName.c_str(), CREARBD_VERSION);
        return 0;
    }

    // Numbers are written with "." whatever the user's locale says.
    std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(QLocale::c());

    Terminal terminal;
    ConsoleProgress progress(stdout, isatty(STDOUT_FILENO) == 1);
    ConsoleDialogs dialogs(terminal, command.yes, [&progress] { progress.clearLine(); });
    const auto credentials = platform::Credentials::load(platform::Credentials::defaultPath());

    std::string password;
    if (command.needsPassword) {
        try {
            password = readPassword(command, terminal);
        } catch (const UsageError& e) {
            std::fprintf(stderr, "%s\nUse %s --help para ver el uso.\n", e.what(),
                         programName.c_str());
            return 2;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
    }
    bool wrongPassword = false;
    odbc::SuperuserSession session(
        dialogs, [&password] { return password; }, [&wrongPassword] { wrongPassword = true; });

    Outcome outcome = Outcome::Failed;
    try {
        outcome = run(command, profile, session, progress, dialogs, credentials);
    } catch (const std::exception& e) {
        dialogs.error(e.what());
    } catch (...) {
        dialogs.error("Error desconocido.");
    }
    if (wrongPassword || dialogs.failed()) outcome = Outcome::Failed;
    progress.clearLine();
    dialogs.flush(outcome != Outcome::Done);
    if (outcome == Outcome::Declined) {
        std::fprintf(stderr, "Se respondió No: no se ha hecho nada.\n");
    }
    return outcome == Outcome::Done ? 0 : 1;
}

}  // namespace crearbd::app
