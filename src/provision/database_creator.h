#pragma once

#include <functional>
#include <string>

namespace crearbd::interaction {
class Dialogs;
class Progress;
}  // namespace crearbd::interaction
namespace crearbd::odbc {
class SuperuserSession;
}
namespace crearbd::platform {
class Credentials;
}

namespace crearbd::provision {

// The Spanish single-byte Western locale that the server's machine (this machine) has,
// the first of es_ES.ISO-8859-1, es_ES.iso88591, es_ES@euro, es_ES.ISO-8859-15,
// es_ES.iso885915@euro, es_ES whose character set is ISO-8859-1, ISO-8859-15 or CP1252.
// When none exists, "es_ES.ISO-8859-1", so that the server names the missing locale.
std::string spanishLocale();

// The statements of the creation stage, the name as a literal in the test and quoted in
// the drop and the create, as the databases are created: mixed case kept. For the five
// fixed names the text is the plain one ("Corsal" -> 'Corsal', "Corsal").
std::string existenceTestSql(const std::string& name);
std::string dropDatabaseSql(const std::string& name);
std::string createDatabaseSql(const std::string& name, const std::string& locale);

// CrearBase: creates the database `name` owned by Tarvo (dropping an existing one if the
// user agrees) and installs its schema script. True when the schema was installed; false
// when the user declined or a connection failed; raises on a failing statement after
// showing its message. The diagnostic files CreaDB1.txt / CreaDB2.txt go to the current
// working directory. `beforeDrop`, when given, runs after the user agreed to replace an
// existing database and before it is dropped; what it raises stops the action there.
bool crearBase(odbc::SuperuserSession& session, interaction::Progress& progress,
               interaction::Dialogs& dialogs, const platform::Credentials& credentials,
               const std::string& name,
               const std::function<void(const std::string&)>& beforeDrop = {});

}  // namespace crearbd::provision
