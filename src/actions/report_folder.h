#pragma once

#include <filesystem>

namespace crearbd::platform {
class Credentials;
}

namespace crearbd::actions {

// Where the reports of checks and migrations go: the folder the setting CarpetaInformes
// names (an absolute path), else /var/lib/crearbd/informes for root and
// $XDG_STATE_HOME/crearbd/informes for anyone else ($HOME/.local/state when XDG_STATE_HOME
// is not an absolute path). Each folder of it that is missing is created, private (0700);
// then it is held to what trustedFolder asks of a folder root writes in. Throws
// platform::SettingsError, in Spanish, for a relative setting or a folder that cannot be
// made or trusted.
std::filesystem::path reportFolder(const platform::Credentials& credentials);

// The default folder for a process of effective user `euid` with the given environment
// values (null when unset).
std::filesystem::path defaultReportFolder(unsigned euid, const char* xdgStateHome,
                                          const char* home);

}  // namespace crearbd::actions
