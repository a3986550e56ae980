/*
 * Holds the shared superuser connection and reopens it on demand. conectarPos asks the password
 * source for the current password at each attempt. A failure closes the connection, shows a
 * message and runs the hook.
 */
#include "odbc/superuser_session.h"

#include <exception>

#include "interaction/dialogs.h"
#include "odbc/connection_failure.h"
#include "odbc/server_attributes.h"
#include "platform/db_error.h"

namespace crearbd::odbc {

namespace {
constexpr const char* kWrongPasswordText =
    "La clave del usuario postgres es incorrecta. Vuelva a escribir la misma.";
}  // namespace

SuperuserSession::SuperuserSession(interaction::Dialogs& dialogs, PasswordSource password,
                                   WrongPasswordHook onWrongPassword)
    : dialogs_(dialogs),
      password_(std::move(password)),
      onWrongPassword_(std::move(onWrongPassword)) {}

bool SuperuserSession::conectarPos(const std::string& database) {
    // Closing first means that a failed open never leaves the connection to the previous database
    // usable.
    conecPos_.close();
    try {
        conecPos_.open(superuserAttributes(password_(), database));
        return true;
    } catch (const platform::DbError& e) {
        conecPos_.close();
        // A wrong password gets its own request to retype it; any other failure gets
        // connectionFailureText's wording.
        dialogs_.message(classify(e) == ConnectionFailure::kWrongPassword
                             ? kWrongPasswordText
                             : connectionFailureText(e, "postgres", database));
        // The hook runs after every failure, not only after a wrong password.
        if (onWrongPassword_) onWrongPassword_();
        return false;
    }
}

}  // namespace crearbd::odbc
