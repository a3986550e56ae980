#include "provision/role_creator.h"

#include "platform/action_view.h"
#include "platform/credentials.h"
#include "platform/db_error.h"
#include "scripts/script_catalog.h"

namespace crearbd::provision {

std::string createRoleTarvoSql(const std::string& passwordLiteral) {
    return "CREATE ROLE \"Tarvo\" LOGIN ENCRYPTED PASSWORD " + passwordLiteral +
           " SUPERUSER INHERIT CREATEDB CREATEROLE VALID UNTIL 'infinity';";
}

void crearUsuarioTarvo(platform::ActionView& view, const platform::Credentials& credentials) {
    if (!view.conectarPos("postgres")) return;
    auto& conecPos = view.conecPos();
    const auto found =
        conecPos.query("SELECT pg_roles.rolname FROM pg_roles where rolname = 'Tarvo';");
    if (found.recordCount() > 0) {
        view.dialogs().message("Ya existe el usuario Tarvo");
        return;
    }
    try {
        conecPos.execute(createRoleTarvoSql(
            scripts::quoteLiteral(credentials.require(platform::Credentials::kClaveRolMd5))));
    } catch (const platform::DbError& e) {
        view.dialogs().message("El usuario Tarvo no fue creado debido a un error.");
        // The md5 form logs in as well as the password: the error shows neither.
        throw platform::DbError(e.serverText(), e.sqlState(), createRoleTarvoSql("'********'"));
    } catch (...) {
        view.dialogs().message("El usuario Tarvo no fue creado debido a un error.");
        throw;
    }
    view.dialogs().message("El usuario Tarvo fue creado satisfactoriamente");
}

}  // namespace crearbd::provision
