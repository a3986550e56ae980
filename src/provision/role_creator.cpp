/*
 * Creates the login role Tarvo through the superuser session connected to "postgres", after
 * checking pg_roles so that an existing role is only reported. The md5 password setting is quoted
 * as a literal into the CREATE ROLE statement. A server error is raised again with the statement
 * text rebuilt around a masked literal, and every failure first shows the same message.
 */
#include "provision/role_creator.h"

#include "interaction/dialogs.h"
#include "odbc/superuser_session.h"
#include "platform/credentials.h"
#include "platform/db_error.h"
#include "platform/sql_text.h"

namespace crearbd::provision {

std::string createRoleTarvoSql(const std::string& passwordLiteral) {
    return "CREATE ROLE \"Tarvo\" LOGIN ENCRYPTED PASSWORD " + passwordLiteral +
           " SUPERUSER INHERIT CREATEDB CREATEROLE VALID UNTIL 'infinity';";
}

bool createRoleTarvo(odbc::SuperuserSession& session, interaction::Dialogs& dialogs,
                     const platform::Credentials& credentials) {
    // Without the maintenance connection nothing is queried and the result is false.
    if (!session.conectarPos("postgres")) return false;
    auto& conecPos = session.conecPos();
    const auto found =
        conecPos.query("SELECT pg_roles.rolname FROM pg_roles where rolname = 'Tarvo';");
    // An existing role counts as done: the user is told and the result is true, with nothing
    // executed.
    if (found.recordCount() > 0) {
        dialogs.message("Ya existe el usuario Tarvo");
        return true;
    }
    try {
        conecPos.execute(createRoleTarvoSql(
            platform::quoteLiteral(credentials.require(platform::Credentials::kClaveRolMd5))));
    } catch (const platform::DbError& e) {
        dialogs.message("El usuario Tarvo no fue creado debido a un error.");
        // The md5 form logs in as well as the password: the error shows neither.
        throw platform::DbError(e.serverText(), e.sqlState(), createRoleTarvoSql("'********'"));
    } catch (...) {
        dialogs.message("El usuario Tarvo no fue creado debido a un error.");
        throw;
    }
    dialogs.message("El usuario Tarvo fue creado satisfactoriamente");
    return true;
}

}  // namespace crearbd::provision
