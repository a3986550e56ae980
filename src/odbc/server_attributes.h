#pragma once

#include <string>

#include "platform/connection_attributes.h"

namespace crearbd::odbc {

// Every server connection sets client_encoding to SQL_ASCII, so that the Windows-1252
// bytes of scripts and migrated values pass unchanged (psqlODBC would otherwise take
// UTF8 from the process locale and refuse them).
inline constexpr const char* kEncodingSettings = "set client_encoding to 'SQL_ASCII'";

// The superuser connection ConecPos: postgres, with the typed password, on `database`,
// through the data source, with line breaks passed through unchanged (LFConversion off:
// the migration binds the values of row mode as parameters).
platform::ConnectionAttributes superuserAttributes(const std::string& password,
                                                   const std::string& database);

// The connection of an upgrade query: the role Tarvo with the ClaveRol setting, on its
// fixed database, with the data source's options spelled out. PWD is percent-encoded.
platform::ConnectionAttributes upgradeAttributes(const std::string& claveRol,
                                                 const std::string& database);

// A login of any role, used where the tool or its tests need one more connection; like
// ConecPos, it passes line breaks through unchanged.
platform::ConnectionAttributes loginAttributes(const std::string& user, const std::string& password,
                                               const std::string& database);

}  // namespace crearbd::odbc
