// The text mode's command line, read against the catalogue of actions: every action it
// names, its operand and options, and every way a line cannot be understood.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_line.h"

using crearbd::actions::ActionId;
using crearbd::app::CommandLine;
using crearbd::app::parseCommandLine;
using crearbd::app::UsageError;

namespace {

// One command line that must parse, with what the parse must yield; kind, yes and passwordFile are
// checked for every case, the action and operand fields only when the kind is Action.
struct Accepted {
    std::vector<std::string> arguments;
    CommandLine::Kind kind;
    ActionId action;
    // An empty string here means the request carries no database, since the check compares against
    // "" when request.database is unset.
    std::string database;  // the operand's database, or empty
    std::string file;      // the operand's file, or empty
    bool yes;
    // Compared with passwordFile.value_or(""), so an absent option matches an empty entry; an
    // empty path given on the line is refused instead, as the refusal cases show.
    std::string passwordFile;  // empty when none
};

// The rows cover both spellings of --clave-fichero, a separate word and the "=" form, whose value
// may hold a space; they also put --si before the action, after it, and after the operand.
TEST(CommandLine, ReadsEveryActionWithItsOperandAndOptions) {
    using K = CommandLine::Kind;
    const std::vector<Accepted> cases = {
        {{"--help", "crear-base"}, K::Help, ActionId::RegisterDataSource, "", "", false, ""},
        {{"-h"}, K::Help, ActionId::RegisterDataSource, "", "", false, ""},
        {{"--version"}, K::Version, ActionId::RegisterDataSource, "", "", false, ""},
        {{"odbc"}, K::Action, ActionId::RegisterDataSource, "", "", false, ""},
        {{"crear-usuario", "--clave-fichero", "/c"},
         K::Action,
         ActionId::CreateRole,
         "",
         "",
         false,
         "/c"},
        {{"--clave-fichero=/c d", "crear-usuario"},
         K::Action,
         ActionId::CreateRole,
         "",
         "",
         false,
         "/c d"},
        {{"crear-base", "Ex_brena"},
         K::Action,
         ActionId::CreateDatabase,
         "Ex_brena",
         "",
         false,
         ""},
        {{"--si", "crear-base", "Corsal"},
         K::Action,
         ActionId::CreateDatabase,
         "Corsal",
         "",
         true,
         ""},
        {{"modificar-corsal"}, K::Action, ActionId::UpgradeCorsal, "", "", false, ""},
        {{"antes-de-prefoliar", "--si"}, K::Action, ActionId::BeforePrefoliar, "", "", true, ""},
        {{"migrar", "/datos/Corsal.mdb"},
         K::Action,
         ActionId::MigrateFile,
         "",
         "/datos/Corsal.mdb",
         false,
         ""},
        {{"restaurar", "--si", "/var/backups/crearbd/Corsal-20261217-015000-migrar.dump"},
         K::Action,
         ActionId::RestoreCopy,
         "",
         "/var/backups/crearbd/Corsal-20261217-015000-migrar.dump",
         true,
         ""},
        // A lone "-" is an operand, as in most tools; an option may follow the operand.
        {{"migrar", "-", "--si"}, K::Action, ActionId::MigrateFile, "", "-", true, ""},
    };
    for (const Accepted& c : cases) {
        std::string line;
        // Joined with spaces only for the failure trace, so "/c d" shows there as two words though
        // it is one argument.
        for (const auto& a : c.arguments) line += a + " ";
        SCOPED_TRACE(line);
        const CommandLine command = parseCommandLine(c.arguments);
        EXPECT_EQ(command.kind, c.kind);
        EXPECT_EQ(command.yes, c.yes);
        EXPECT_EQ(command.passwordFile.value_or(""), c.passwordFile);
        // Help and Version carry no action, so the action, request and operand checks below apply
        // only to Action.
        if (c.kind != K::Action) continue;
        // ASSERT returns from the whole test on a null action, so the dereference two lines down
        // never reaches null.
        ASSERT_NE(command.action, nullptr);
        EXPECT_EQ(command.request.id, c.action);
        EXPECT_EQ(command.action->id, c.action);
        EXPECT_EQ(command.request.database ? std::string(command.request.database->name) : "",
                  c.database);
        EXPECT_EQ(command.request.file.value_or(""), c.file);
    }
}

// Every case must throw UsageError with exactly this message; a line that parses is reported with
// its first argument, and an exception of another type leaves the loop and fails the test as a
// whole.
TEST(CommandLine, RefusesWhatItCannotUnderstandWithASpanishReason) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"borrar-todo"}, "Acción desconocida: borrar-todo"},
        {{}, "Falta la acción."},
        {{"--si"}, "Falta la acción."},
        {{"crear-base"}, "Falta el argumento de crear-base."},
        // Names compare exactly: the server's database is "Corsal".
        {{"crear-base", "corsal"},
         "Base de datos desconocida: corsal (Corsal, Exportar, Empres, Ex_brena o Brena)."},
        {{"crear-usuario", "Tarvo"}, "Sobra un argumento de crear-usuario: Tarvo"},
        {{"migrar", "a/Corsal.mdb", "b/Corsal.mdb"}, "Sobra un argumento de migrar: b/Corsal.mdb"},
        {{"--clave", "x", "crear-usuario"}, "Opción desconocida: --clave"},
        {{"crear-usuario", "--clave-fichero"}, "Falta el fichero de --clave-fichero."},
        {{"--clave-fichero=", "odbc"}, "Falta el fichero de --clave-fichero."},
        // Actions the window has and the text mode does not offer.
        {{"Ruta_Mes"}, "Acción desconocida: Ruta_Mes"},
        {{""}, "Acción desconocida: "},
    };
    for (const auto& [arguments, reason] : cases) {
        try {
            parseCommandLine(arguments);
            // Reached only when parsing succeeded; the guard keeps an empty argument list from
            // indexing arguments[0].
            ADD_FAILURE() << "aceptada: " << (arguments.empty() ? "" : arguments[0]);
        } catch (const UsageError& e) {
            EXPECT_EQ(e.what(), reason);
        }
    }
}

// Actions with an empty command are skipped; every other one must appear in the help indented by
// two spaces, which keeps a command from matching inside another word of the text.
TEST(CommandLine, TheHelpListsEveryActionTheTextModeOffers) {
    const std::string help = crearbd::app::usageText("CrearBD");
    for (const auto& a : crearbd::actions::allActions()) {
        if (a.command.empty()) continue;
        EXPECT_NE(help.find("  " + std::string(a.command)), std::string::npos) << a.command;
    }
    // Besides the names, the help must show the operand placeholders of crear-base and migrar and
    // the same database list that the unknown-database refusal gives.
    EXPECT_NE(help.find("crear-base NOMBRE"), std::string::npos) << help;
    EXPECT_NE(help.find("migrar FICHERO"), std::string::npos) << help;
    EXPECT_NE(help.find("Corsal, Exportar, Empres, Ex_brena o Brena"), std::string::npos) << help;
    EXPECT_NE(help.find("Corsal.mdb a Corsal, Empres.mdb a Empres"), std::string::npos) << help;
}

}  // namespace
