#pragma once

#include <string>

namespace crearbd::platform {

// The system data sources of unixODBC (odbc.ini in the folder that ODBCSYSINI names, or
// /etc), read and written through the odbcinst API in system-DSN mode. A section plays
// the part of a registry key, a key=value line the part of a string value.
class DataSourceRegistry {
  public:
    // The system odbc.ini this registry works on.
    static std::string systemFile();

    // Makes sure the system odbc.ini exists (the odbcinst API cannot write into a file
    // that is missing). False when it cannot be created or written.
    bool ensureWritable() const;

    // The value, or an empty string when the section or the key is missing.
    std::string read(const std::string& section, const std::string& key) const;

    // Raises std::runtime_error (Spanish, naming the file) when the value cannot be written.
    void write(const std::string& section, const std::string& key, const std::string& value) const;
};

}  // namespace crearbd::platform
