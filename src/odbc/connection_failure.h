#pragma once

#include <string>

namespace crearbd::platform {
class ConnectionAttributes;
class DbError;
class OdbcConnection;
}  // namespace crearbd::platform

namespace crearbd::odbc {

// Why a login to the server failed, as psqlODBC reports it (it gives most failures the
// SQLSTATE 08001 with the server's or libpq's text).
enum class ConnectionFailure {
    kWrongPassword,    // 28P01, or an empty password
    kNoServer,         // nothing answers at the address
    kMissingDatabase,  // 3D000
    kLoginRefused,     // 28000: a role that may not log in, a pg_hba.conf rule
    kOther,
};

ConnectionFailure classify(const platform::DbError& error);

// A Spanish text for the user that says what failed when `user` tried to open `database`,
// with the server's own text where it adds something. Never holds a password.
std::string connectionFailureText(const platform::DbError& error, const std::string& user,
                                  const std::string& database);

// Opens `connection` as `user` on `database`; a failure is raised as a DbError whose text
// is connectionFailureText's, with the SQLSTATE kept.
void openExplaining(platform::OdbcConnection& connection,
                    const platform::ConnectionAttributes& attributes, const std::string& user,
                    const std::string& database);

}  // namespace crearbd::odbc
