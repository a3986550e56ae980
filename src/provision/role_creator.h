#pragma once

#include <string>

namespace crearbd::interaction {
class Dialogs;
}
namespace crearbd::odbc {
class SuperuserSession;
}
namespace crearbd::platform {
class Credentials;
}

namespace crearbd::provision {

// "Crear Usuario Tarvo": creates the login role Tarvo, owner of every database of the
// product, once per server. Its password arrives already in md5 form (ClaveRolMd5). False
// when the superuser connection did not open (its message has been shown).
bool createRoleTarvo(odbc::SuperuserSession& session, interaction::Dialogs& dialogs,
                     const platform::Credentials& credentials);

// The CREATE ROLE statement of Tarvo, with the password given as a complete SQL literal.
std::string createRoleTarvoSql(const std::string& passwordLiteral);

}  // namespace crearbd::provision
