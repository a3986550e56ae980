#include "provision/role_creator.h"

#include "platform/action_view.h"
#include "platform/credentials.h"
#include "scripts/script_catalog.h"

namespace crearbd::provision {

void crearUsuarioTarvo(platform::ActionView& view, const platform::Credentials& credentials) {
    if (!view.conectarPos("postgres")) return;
    auto& conecPos = view.conecPos();
    const auto found =
        conecPos.query("SELECT pg_roles.rolname FROM pg_roles where rolname = 'Tarvo';");
    if (found.recordCount() > 0) {
        view.dialogs().message("Ya existe el usuario Tarvo");
        return;
    }
    const std::string create =
        "CREATE ROLE \"Tarvo\" LOGIN ENCRYPTED PASSWORD " +
        scripts::quoteLiteral(credentials.require(platform::Credentials::kClaveRolMd5)) +
        " SUPERUSER INHERIT CREATEDB CREATEROLE VALID UNTIL 'infinity';";
    try {
        conecPos.execute(create);
    } catch (...) {
        view.dialogs().message("El usuario Tarvo no fue creado debido a un error.");
        throw;
    }
    view.dialogs().message("El usuario Tarvo fue creado satisfactoriamente");
}

}  // namespace crearbd::provision
