#pragma once

#include <string>

#include "platform/connection_attributes.h"

namespace crearbd::odbc {

// Every server connection sets client_encoding to SQL_ASCII, so that the Windows-1252
// bytes of scripts and migrated values pass unchanged (psqlODBC would otherwise take
// UTF8 from the process locale and refuse them).
inline constexpr const char* kEncodingSettings = "set client_encoding to 'SQL_ASCII'";

// The connections that send secrets (the superuser's CREATE ROLE with Tarvo's md5 form,
// the schema scripts with ClaveAdministradorInicial, the upgrade scripts with the verifier of
// ClaveRol) keep every statement of the session out of what the server records, whatever its
// configuration says: pg_stat_statements keeps nothing of the session (a placeholder setting
// where the module is not loaded); no statement is logged as such, nor for its duration,
// sampled or not; a failing statement is not written with its error, nor are its
// parameters. psqlODBC runs these at connect time, before anything else. Only a superuser
// may set some of them; both logins are.
inline constexpr const char* kSecretSessionSettings =
    "set pg_stat_statements.track to none;set client_encoding to 'SQL_ASCII';"
    "set log_min_error_statement to panic;set log_statement to none;"
    "set log_min_duration_statement to -1;set log_min_duration_sample to -1;"
    "set log_parameter_max_length_on_error to 0";

// The superuser connection ConecPos: postgres, with the typed password, on `database`,
// through the data source, with kSecretSessionSettings and line breaks passed through
// unchanged (LFConversion off: the migration binds the values of row mode as parameters).
// Like every connection of the tool, it turns psqlODBC's own logs (CommLog, Debug) off,
// whatever the data source says: they would hold the password and the statements.
platform::ConnectionAttributes superuserAttributes(const std::string& password,
                                                   const std::string& database);

// The connection of an upgrade query: the role Tarvo with the ClaveRol setting, on its
// fixed database, with the data source's options spelled out. PWD is percent-encoded.
// The session has kSecretSessionSettings.
platform::ConnectionAttributes upgradeAttributes(const std::string& claveRol,
                                                 const std::string& database);

// A login of any role, used where the tool or its tests need one more connection. It sets
// only the encoding (a role that is not a superuser could not set the log settings) and,
// like ConecPos, passes line breaks through unchanged.
platform::ConnectionAttributes loginAttributes(const std::string& user, const std::string& password,
                                               const std::string& database);

}  // namespace crearbd::odbc
