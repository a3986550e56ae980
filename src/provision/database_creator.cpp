/*
 * Creates one product database and installs its schema script. crearBase first renders the script,
 * so that a missing setting stops everything early. It then runs the creation stage on the
 * maintenance database "postgres": an existence test, a confirmation before dropping, and a CREATE
 * DATABASE with a single-byte Spanish locale. Finally it connects to the new database and runs the
 * script there. Action bundles the session, progress bar, dialogs and drop hook that
 * createDatabase and creationStage share, so each stage reports and connects through the same
 * objects.
 */
#include "provision/database_creator.h"

#include <langinfo.h>
#include <locale.h>

#include <array>
#include <stdexcept>
#include <string_view>

#include "interaction/dialogs.h"
#include "interaction/progress.h"
#include "odbc/superuser_session.h"
#include "platform/credentials.h"
#include "platform/diagnostic_file.h"
#include "platform/sql_text.h"
#include "provision/messages.h"
#include "scripts/script_catalog.h"

namespace crearbd::provision {
namespace {

// Builds a locale of that name for character class and collation, and accepts it only when its
// codeset is one of the three Western single-byte sets. A name that is not installed makes
// newlocale return zero, which gives false. The locale is freed before returning.
bool singleByteWestern(const char* name) {
    locale_t loc = newlocale(LC_CTYPE_MASK | LC_COLLATE_MASK, name, static_cast<locale_t>(0));
    if (loc == static_cast<locale_t>(0)) return false;
    const std::string_view codeset = nl_langinfo_l(CODESET, loc);
    const bool ok = codeset == "ISO-8859-1" || codeset == "ISO-8859-15" || codeset == "CP1252";
    freelocale(loc);
    return ok;
}

// What the creation of one database works with.
struct Action {
    odbc::SuperuserSession& session;
    interaction::Progress& progress;
    interaction::Dialogs& dialogs;
    // A reference to the caller's function; the Action lives only during one crearBase call, so
    // the reference does not outlive it.
    const std::function<void(const std::string&)>& beforeDrop;
};

// Creates the database; the bar goes 25 before and 50 more after the statement.
void createDatabase(const Action& action, const std::string& name,
                    const std::string& diagnosticFile) {
    const std::string create = createDatabaseSql(name, spanishLocale());
    // The statement is written to the file before it runs, so the file holds it even when the
    // server rejects it.
    platform::writeDiagnosticFile(diagnosticFile, create);
    action.progress.stepProgress(25);
    action.progress.paintWindow();
    try {
        action.session.conecPos().execute(create);
    } catch (...) {
        action.dialogs.message("No se pudo crear la base de datos " + name + ". Ocurrió un error");
        throw;
    }
    action.progress.stepProgress(50);
    action.progress.paintWindow();
}

// The creation stage on the maintenance database. False when the user keeps the
// existing database.
bool creationStage(const Action& action, const std::string& name) {
    const auto existing = action.session.conecPos().query(existenceTestSql(name));
    // No row from pg_database means the name is free, and the database is created without asking.
    if (existing.recordCount() == 0) {
        createDatabase(action, name, "CreaDB2.txt");
        return true;
    }
    if (!action.dialogs.confirm("La base de datos " + name +
                                " ya existe. ¿Eliminar y volver a crear?")) {
        action.dialogs.message("Ya existe la base de datos " + name);
        return false;
    }
    // Runs only after the user agreed; whatever it raises leaves the existing database untouched.
    if (action.beforeDrop) action.beforeDrop(name);
    try {
        action.session.conecPos().execute(dropDatabaseSql(name));
    } catch (...) {
        action.dialogs.message("No se pudo eliminar la base de datos " + name +
                               ". Compruebe que no esté siendo usada por otro programa.");
        throw;
    }
    // A replaced database leaves its statement in CreaDB1.txt, a fresh one in CreaDB2.txt.
    createDatabase(action, name, "CreaDB1.txt");
    return true;
}

}  // namespace

// Tries the candidates in order. For example, when es_ES.ISO-8859-1 and es_ES.iso88591 are absent
// but es_ES@euro exists with ISO-8859-15, the result is "es_ES@euro".
std::string spanishLocale() {
    static constexpr std::array<const char*, 6> kCandidates = {
        "es_ES.ISO-8859-1",  "es_ES.iso88591",       "es_ES@euro",
        "es_ES.ISO-8859-15", "es_ES.iso885915@euro", "es_ES",
    };
    for (const char* candidate : kCandidates) {
        if (singleByteWestern(candidate)) return candidate;
    }
    return kCandidates.front();
}

std::string existenceTestSql(const std::string& name) {
    return "select datname from pg_database where datname = " + platform::quoteLiteral(name);
}

std::string dropDatabaseSql(const std::string& name) {
    return "drop database " + platform::quoteIdent(name);
}

std::string createDatabaseSql(const std::string& name, const std::string& locale) {
    // TEMPLATE template0 lets the SQL_ASCII encoding and the chosen locale differ from those of
    // template1.
    return "CREATE DATABASE " + platform::quoteIdent(name) +
           " WITH OWNER = \"Tarvo\" ENCODING = 'SQL_ASCII' TEMPLATE = template0 "
           "LC_COLLATE = " +
           platform::quoteLiteral(locale) + " LC_CTYPE = " + platform::quoteLiteral(locale) +
           " CONNECTION LIMIT = -1;";
}

bool crearBase(odbc::SuperuserSession& session, interaction::Progress& progress,
               interaction::Dialogs& dialogs, const platform::Credentials& credentials,
               const std::string& name, const std::function<void(const std::string&)>& beforeDrop) {
    const Action action{session, progress, dialogs, beforeDrop};
    const auto component = scripts::schemaComponentFor(name);
    // An unknown name fails before the progress bar, the script or the server is touched.
    if (!component) throw std::invalid_argument("Base de datos desconocida: " + name);

    action.progress.setStatus("Espere por favor:", "Creando base de datos " + name);
    action.progress.setProgressMaximum(100);
    action.progress.setProgress(0);
    // A missing setting stops the action here, before anything is dropped.
    scripts::renderScript(*component, credentials);

    // When the maintenance connection does not open, the creation stage is skipped and the install
    // below still tries the named database. A declined replacement clears the status and returns
    // false.
    if (action.session.conectarPos("postgres") && !creationStage(action, name)) {
        action.progress.setStatus("", "");
        return false;
    }

    bool installed = false;
    // A connection to the new database that does not open leaves installed false, with no message
    // from this function.
    if (action.session.conectarPos(name)) {
        try {
            scripts::executeScript(action.session.conecPos(), *component, credentials);
        } catch (...) {
            // The bar goes back to zero before the failure message, and the exception is raised
            // again.
            action.progress.setProgress(0);
            action.dialogs.message("No se pudieron crear los objetos de la base de datos " + name +
                                   ". Ocurrió un error");
            throw;
        }
        action.progress.stepProgress(50);
        action.dialogs.message(kProcessDone);
        action.progress.setProgress(0);
        action.session.conecPos().close();
        installed = true;
    }
    action.progress.setStatus("", "");
    return installed;
}

}  // namespace crearbd::provision
