#pragma once

#include <string>

namespace crearbd::odbc {

// What differs between the two executables, fixed when each is built.
struct HostProfile {
    std::string listSection;    // the section of odbc.ini listing the data sources
    std::string defaultDriver;  // where psqlODBC's ANSI driver is installed
};

HostProfile x64Profile();
HostProfile x86Profile();

}  // namespace crearbd::odbc
