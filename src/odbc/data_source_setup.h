#pragma once

#include <string>
#include <utility>
#include <vector>

#include "odbc/host_profile.h"

namespace crearbd::interaction {
class Dialogs;
}
namespace crearbd::platform {
class DataSourceRegistry;
}

namespace crearbd::odbc {

inline constexpr const char* kDataSourceName = "pg-Postgres";
inline constexpr const char* kDriverDescription = "PostgreSQL ANSI";
inline constexpr const char* kDriverFileName = "psqlodbca.so";

// The values of the data source's own section, in the order they are written; the first,
// Driver, takes the driver file's path.
std::vector<std::pair<std::string, std::string>> dataSourceValues(const std::string& driverPath);

// CrearODBC: makes sure the system data source "pg-Postgres" exists, registering it for
// psqlODBC when it is missing (asking for the driver file when it is not where the
// profile expects it). True when it exists or has been registered.
bool crearOdbc(const HostProfile& profile, const platform::DataSourceRegistry& registry,
               interaction::Dialogs& dialogs);

}  // namespace crearbd::odbc
