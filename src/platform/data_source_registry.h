#pragma once

#include <string>
#include <utility>
#include <vector>

namespace crearbd::platform {

// The system data sources of unixODBC (odbc.ini in the folder that ODBCSYSINI names, or
// /etc). Values are read through the odbcinst API in system-DSN mode, as the driver
// manager reads them; a section plays the part of a registry key, a key=value line the
// part of a string value. A data source is registered by writing the file whole.
class DataSourceRegistry {
  public:
    using Values = std::vector<std::pair<std::string, std::string>>;

    // The system odbc.ini this registry works on.
    static std::string systemFile();

    // Whether the system odbc.ini can be written: its folder is writable and the name is
    // free or holds a plain file.
    bool ensureWritable() const;

    // The value, or an empty string when the section or the key is missing.
    std::string read(const std::string& section, const std::string& key) const;

    // Registers the data source `name` in one step: the line `name=description` in
    // `listSection` (added, or replacing an earlier line of that key), and the section
    // [name] with `values` in order (replacing an earlier section of that name). Every
    // other line of the file stays byte for byte. The new content goes to a temporary
    // file (mode 0644) in the same folder, which is then renamed over odbc.ini: an
    // interruption leaves the old file or the new one, never a cut one. Later reads in
    // this process see the new content. Raises std::runtime_error (Spanish, naming the
    // file) when it cannot be written.
    void registerDataSource(const std::string& listSection, const std::string& name,
                            const std::string& description, const Values& values) const;
};

}  // namespace crearbd::platform
