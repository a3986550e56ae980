#pragma once

#include <functional>
#include <string>

#include "platform/odbc_connection.h"

namespace crearbd::interaction {
class Dialogs;
}

namespace crearbd::odbc {

// The superuser connection ConecPos that the superuser actions share, and ConectarPos,
// which reopens it as postgres on the database an action needs with the password typed
// into the window.
class SuperuserSession {
  public:
    using PasswordSource = std::function<std::string()>;
    using WrongPasswordHook = std::function<void()>;

    // `password` gives the typed password at each opening; `onWrongPassword` runs after the
    // message of any failed opening (the window puts the focus back on its password box).
    SuperuserSession(interaction::Dialogs& dialogs, PasswordSource password,
                     WrongPasswordHook onWrongPassword = {});

    // ConectarPos: reopens ConecPos on `database`. When it does not open, says what failed
    // ("La clave del usuario postgres es incorrecta. Vuelva a escribir la misma." for a wrong
    // password; a server that does not answer, a missing database or a refused login each in
    // their own words), leaves the connection closed and returns false.
    bool conectarPos(const std::string& database);
    platform::OdbcConnection& conecPos() { return conecPos_; }
    // The password typed at this moment, for a login that is not ConecPos's own (the copy
    // made before a destructive action). Never shown or logged.
    std::string typedPassword() const { return password_(); }

  private:
    interaction::Dialogs& dialogs_;
    PasswordSource password_;
    WrongPasswordHook onWrongPassword_;
    platform::OdbcConnection conecPos_;
};

}  // namespace crearbd::odbc
