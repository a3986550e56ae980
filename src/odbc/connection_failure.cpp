/*
 * Turns a failed login into a message for the user. psqlODBC gives most failures the SQLSTATE
 * 08001, so classify also searches the server's text. connectionFailureText words each class in
 * Spanish. openExplaining opens a connection and rethrows any DbError with that text.
 */
#include "odbc/connection_failure.h"

#include "platform/db_error.h"
#include "platform/odbc_connection.h"

namespace crearbd::odbc {
namespace {

bool says(const std::string& text, const char* what) {
    return text.find(what) != std::string::npos;
}

}  // namespace

// Tests run in order and the first match wins.
ConnectionFailure classify(const platform::DbError& error) {
    const std::string& state = error.sqlState();
    const std::string& text = error.serverText();
    // An empty password is a wrong one too: libpq does not send it at all.
    if (state == "28P01" || says(text, "password authentication failed") ||
        says(text, "no password supplied")) {
        return ConnectionFailure::kWrongPassword;
    }
    // Both substrings are required, as in: database "x" does not exist.
    if (state == "3D000" || (says(text, "database \"") && says(text, "\" does not exist"))) {
        return ConnectionFailure::kMissingDatabase;
    }
    if (state == "28000" || says(text, "is not permitted to log in") ||
        says(text, "no pg_hba.conf entry") || says(text, "authentication failed")) {
        return ConnectionFailure::kLoginRefused;
    }
    // There is no SQLSTATE test for these; they are recognised by the text of libpq or the server
    // alone.
    if (says(text, "could not connect") || says(text, "Connection refused") ||
        says(text, "could not translate host name") || says(text, "timeout expired") ||
        says(text, "server closed the connection")) {
        return ConnectionFailure::kNoServer;
    }
    return ConnectionFailure::kOther;
}

std::string connectionFailureText(const platform::DbError& error, const std::string& user,
                                  const std::string& database) {
    // For a wrong password and a missing database the server's text is left out; the other cases
    // append it on a new line.
    switch (classify(error)) {
        case ConnectionFailure::kWrongPassword:
            return "La clave del usuario " + user + " es incorrecta.";
        case ConnectionFailure::kNoServer:
            return "No se pudo conectar con el servidor PostgreSQL: no responde en la dirección "
                   "y el puerto del origen de datos. Compruebe que está en marcha.\n" +
                   error.serverText();
        case ConnectionFailure::kMissingDatabase:
            return "La base de datos " + database + " no existe en el servidor PostgreSQL.";
        case ConnectionFailure::kLoginRefused:
            return "El servidor PostgreSQL no admite la entrada del usuario " + user +
                   " en la base de datos " + database + ".\n" + error.serverText();
        case ConnectionFailure::kOther:
            break;
    }
    return "No se pudo conectar con la base de datos " + database + " como usuario " + user +
           ".\n" + error.serverText();
}

void openExplaining(platform::OdbcConnection& connection,
                    const platform::ConnectionAttributes& attributes, const std::string& user,
                    const std::string& database) {
    try {
        connection.open(attributes);
    } catch (const platform::DbError& e) {
        // The new error keeps the original SQLSTATE, so a caller can still tell the failures apart
        // by state.
        throw platform::DbError(connectionFailureText(e, user, database), e.sqlState());
    }
}

}  // namespace crearbd::odbc
