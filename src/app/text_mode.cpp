/*
 * Runs one action from the command line, without a window. Arguments are parsed first, and help
 * and version are answered at once. Only then are numbers set to the C locale, the shutdown
 * signals caught, and the terminal, console progress and dialogs built. The postgres password is
 * read only when the action needs one. The catalogue then runs the action after the same start-up
 * check the window makes. The exit status is 0 when the action is done, 1 when it fails, is
 * declined or cannot get its password, and 2 on a usage error.
 */
#include "app/text_mode.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QLocale>
#include <clocale>
#include <cstdio>
#include <exception>
#include <stdexcept>

#include "actions/catalogue.h"
#include "app/command_line.h"
#include "app/console_dialogs.h"
#include "app/console_progress.h"
#include "app/shutdown_signals.h"
#include "app/terminal.h"
#include "odbc/superuser_session.h"
#include "platform/credentials.h"
#include "platform/trusted_files.h"

#ifndef CREARBD_VERSION
// Printed by --version when the build defines no version.
#define CREARBD_VERSION "desarrollo"
#endif

namespace crearbd::app {
namespace {

// The postgres password: the first line of the file given, or typed on the terminal.
std::string readPassword(const CommandLine& command, Terminal& terminal) {
    // A password file wins over the terminal, even when a terminal exists.
    if (command.passwordFile) return platform::readPasswordFile(*command.passwordFile);
    if (!terminal.available()) {
        throw UsageError(
            "No hay terminal donde pedir la clave del usuario postgres: use --clave-fichero "
            "FICHERO.");
    }
    // The prompt goes straight to /dev/tty, so anything still buffered on stdout is written first
    // to keep it ahead of the question.
    std::fflush(stdout);
    const auto typed = terminal.askSecret("Escriba la clave del usuario Postgres: ");
    // End of input, a read error or an interrupting signal all leave no password, and the program
    // exits with status 1.
    if (!typed) throw std::runtime_error("No se escribió la clave del usuario postgres.");
    return *typed;
}

int usageFailure(const std::string& programName, const UsageError& e) {
    // Usage errors exit with 2, apart from the 1 of a failed action.
    std::fprintf(stderr, "%s\nUse %s --help para ver el uso.\n", e.what(), programName.c_str());
    return 2;
}

}  // namespace

int runTextMode(const std::string& programName, const std::vector<std::string>& arguments,
                const odbc::HostProfile& profile) {
    CommandLine command;
    try {
        // Parsing comes first, so that help and version need no signals, terminal or credentials.
        command = parseCommandLine(arguments);
    } catch (const UsageError& e) {
        return usageFailure(programName, e);
    }
    if (command.kind == CommandLine::Kind::Help) {
        std::fputs(usageText(programName).c_str(), stdout);
        return 0;
    }
    if (command.kind == CommandLine::Kind::Version) {
        std::printf("%s %s\n", programName.c_str(), CREARBD_VERSION);
        return 0;
    }

    // Numbers are written with "." whatever the user's locale says.
    std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(QLocale::c());

    // From here on SIGTERM, SIGINT and SIGHUP end the action cleanly, then the program.
    const ShutdownSignals shutdown;
    Terminal terminal;
    ConsoleProgress progress(stdout, isatty(STDOUT_FILENO) == 1);
    ConsoleDialogs dialogs(terminal, command.yes, [&progress] { progress.clearLine(); });
    const auto credentials = platform::Credentials::load(platform::Credentials::defaultPath());

    // Stays empty for actions that need no password.
    std::string password;
    if (command.action->needsPassword) {
        try {
            password = readPassword(command, terminal);
        } catch (const UsageError& e) {
            return usageFailure(programName, e);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
    }
    // The session reads the password through a reference, so `password` must outlive `session`; it
    // is declared before it in the same scope.
    odbc::SuperuserSession session(dialogs, [&password] { return password; });
    actions::ActionContext context{dialogs,
                                   progress,
                                   session,
                                   credentials,
                                   profile,
                                   QCoreApplication::applicationDirPath().toStdString(),
                                   &shutdown.requested()};
    actions::Catalogue catalogue;
    // What the window does when it opens; the data-source action is that check itself.
    actions::Outcome outcome = actions::Outcome::Failed;
    // RegisterDataSource is itself the start-up check, so it skips startUp. For any other action a
    // failed startUp leaves the outcome Failed, and the action never runs.
    if (command.request.id == actions::ActionId::RegisterDataSource || catalogue.startUp(context)) {
        outcome = catalogue.run(command.request, context);
    }
    // Clears the progress line so that the closing messages do not land on a half-drawn line.
    progress.clearLine();
    dialogs.flush(outcome != actions::Outcome::Done);
    if (outcome == actions::Outcome::Declined) {
        std::fprintf(stderr, "Se respondió No: no se ha hecho nada.\n");
    }
    // Done gives 0; Failed and Declined both give 1.
    return outcome == actions::Outcome::Done ? 0 : 1;
}

}  // namespace crearbd::app
