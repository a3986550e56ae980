/*
 * Both profiles list data sources in the same section; only the driver's library directory
 * differs.
 */
#include "odbc/host_profile.h"

namespace crearbd::odbc {

HostProfile x64Profile() {
    return {"ODBC Data Sources", "/usr/lib/x86_64-linux-gnu/odbc/psqlodbca.so"};
}

HostProfile x86Profile() {
    return {"ODBC Data Sources", "/usr/lib/i386-linux-gnu/odbc/psqlodbca.so"};
}

}  // namespace crearbd::odbc
