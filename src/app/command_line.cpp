/*
 * Turns the text mode's arguments into a CommandLine and builds the --help text from the action
 * catalogue. parseCommandLine accepts options anywhere. It takes the first word that is not an
 * option as the action and every later word as an operand, then checks the operand count against
 * what that action takes. --help wins over --version, and both return before a missing action is
 * reported, although an unknown option or action word has already thrown during the loop. The
 * database and file-kind lists in messages and help are built from the product tables.
 */
#include "app/command_line.h"

#include <string_view>

namespace crearbd::app {
namespace {

constexpr std::string_view kPasswordFileOption = "--clave-fichero";

// "Corsal, Exportar, Empres, Ex_brena o Brena"
std::string databaseList() {
    std::string list;
    for (std::size_t i = 0; i < product::kDatabases.size(); ++i) {
        // With five names, i = 1 to 3 get ", " and the last gets " o ", giving "A, B, C, D o E"; a
        // single name gets no separator.
        if (i != 0) list += i + 1 == product::kDatabases.size() ? " o " : ", ";
        list += product::kDatabases[i]->name;
    }
    return list;
}

// "Corsal.mdb a Corsal, Empres.mdb a Empres"
std::string desktopKindList() {
    std::string list;
    for (const product::DesktopKind* kind : product::kDesktopKinds) {
        if (!list.empty()) list += ", ";
        list += std::string(kind->fileName) + " a " + std::string(kind->database->name);
    }
    return list;
}

std::string operandName(actions::Operand operand) {
    switch (operand) {
        case actions::Operand::Database:
            return "NOMBRE";
        case actions::Operand::File:
            return "FICHERO";
        case actions::Operand::None:
            break;
    }
    // Operand::None gives an empty name; usageText only asks for the name of an action that takes
    // an operand.
    return "";
}

// The value of --clave-fichero, given as the next argument or after "=".
std::string passwordFileValue(const std::vector<std::string>& arguments, std::size_t& i) {
    const std::string& a = arguments[i];
    std::string file;
    if (a == kPasswordFileOption) {
        // In the separate form the next argument is the value, and `i` is advanced so the main
        // loop skips it; when the option is last, the value stays empty and throws.
        if (i + 1 < arguments.size()) file = arguments[++i];
    } else {
        // In the "=" form the value is whatever follows "--clave-fichero=", so "--clave-fichero="
        // alone gives an empty value and throws.
        file = a.substr(kPasswordFileOption.size() + 1);
    }
    if (file.empty()) throw UsageError("Falta el fichero de --clave-fichero.");
    return file;
}

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine command;
    const actions::ActionInfo* chosen = nullptr;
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
        } else if (a == kPasswordFileOption ||
                   a.starts_with(std::string(kPasswordFileOption) + "=")) {
            command.passwordFile = passwordFileValue(arguments, i);
        } else if (a.starts_with("-") && a != "-") {
            throw UsageError("Opción desconocida: " + a);
        } else if (!chosen) {
            chosen = actions::findCommand(a);
            if (!chosen) throw UsageError("Acción desconocida: " + a);
        } else {
            operands.push_back(a);
        }
    }
    // Kind::Help is the default, so help returns the command as parsed, with --si and
    // --clave-fichero still set.
    if (help) return command;
    if (version) {
        command.kind = CommandLine::Kind::Version;
        return command;
    }
    if (!chosen) throw UsageError("Falta la acción.");
    const std::string name(chosen->command);
    const bool takesOperand = chosen->operand != actions::Operand::None;
    // Only the last operand is named: for a database action given "A B", the message ends with ":
    // B".
    if (operands.size() > (takesOperand ? 1u : 0u)) {
        throw UsageError("Sobra un argumento de " + name + ": " + operands.back());
    }
    if (takesOperand && operands.empty()) throw UsageError("Falta el argumento de " + name + ".");
    command.kind = CommandLine::Kind::Action;
    command.action = chosen;
    command.request.id = chosen->id;
    if (chosen->operand == actions::Operand::Database) {
        // A null result means no database has that name, and the message lists the valid ones.
        command.request.database = product::findDatabase(operands.front());
        if (!command.request.database) {
            throw UsageError("Base de datos desconocida: " + operands.front() + " (" +
                             databaseList() + ").");
        }
    } else if (chosen->operand == actions::Operand::File) {
        // The file is stored as written; nothing about it is checked here.
        command.request.file = operands.front();
    }
    return command;
}

std::string usageText(const std::string& program) {
    std::string text = "Uso: " + program + "                       abre la ventana\n" + "     " +
                       program + " [opciones] ACCIÓN     ejecuta la acción en el terminal\n" +
                       "\nAcciones:\n";
    constexpr std::size_t kColumn = 28;
    for (const actions::ActionInfo& a : actions::allActions()) {
        // Catalogue entries without a command word have no text-mode form and are left out of the
        // help.
        if (a.command.empty()) continue;
        std::string left = "  " + std::string(a.command);
        if (a.operand != actions::Operand::None) left += " " + operandName(a.operand);
        // The description starts in its column; a longer name pushes it to the next line.
        left += left.size() < kColumn ? std::string(kColumn - left.size(), ' ')
                                      : "\n" + std::string(kColumn, ' ');
        text += left + std::string(a.help) + "\n";
        if (a.operand == actions::Operand::Database) {
            text += std::string(kColumn, ' ') + "(" + databaseList() + ")\n";
        } else if (a.id == actions::ActionId::RestoreCopy) {
            text += std::string(kColumn, ' ') + "(una copia .dump de la carpeta CarpetaCopias)\n";
        } else if (a.operand == actions::Operand::File) {
            text += std::string(kColumn, ' ') + "(" + desktopKindList() + ")\n";
        }
    }
    text +=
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
        "(no se hizo nada); 2 la orden está mal escrita.\n";
    return text;
}

}  // namespace crearbd::app
