#include "odbc/superuser_session.h"

#include <exception>

#include "interaction/dialogs.h"
#include "odbc/server_attributes.h"

namespace crearbd::odbc {

SuperuserSession::SuperuserSession(interaction::Dialogs& dialogs, PasswordSource password,
                                   WrongPasswordHook onWrongPassword)
    : dialogs_(dialogs),
      password_(std::move(password)),
      onWrongPassword_(std::move(onWrongPassword)) {}

bool SuperuserSession::conectarPos(const std::string& database) {
    conecPos_.close();
    try {
        conecPos_.open(superuserAttributes(password_(), database));
        return true;
    } catch (const std::exception&) {
        conecPos_.close();
        dialogs_.message(
            "La clave del usuario postgres es incorrecta. Vuelva a escribir la misma.");
        if (onWrongPassword_) onWrongPassword_();
        return false;
    }
}

}  // namespace crearbd::odbc
