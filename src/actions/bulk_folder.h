#pragma once

#include <filesystem>

namespace crearbd::platform {
class Credentials;
}

namespace crearbd::actions {

// The folder of the bulk-load files: the one the setting CarpetaCarga names (the installed
// tool's /var/lib/crearbd/carga), else `executableFolder`. The setting must be an absolute
// path: a relative one would follow whatever folder the tool was started from. Throws
// platform::SettingsError, in Spanish, for a relative one.
std::filesystem::path bulkLoadFolder(const platform::Credentials& credentials,
                                     const std::filesystem::path& executableFolder);

}  // namespace crearbd::actions
