#pragma once

#include <filesystem>

namespace crearbd::platform {
class Credentials;
}

namespace crearbd::safety {

// Where and how the copies before destructive actions are kept, from the settings file:
// CopiasDeSeguridad (1, the default, or 0: no copies), CarpetaCopias (an absolute path,
// /var/backups/crearbd by default) and CopiasAConservar (how many copies of each database
// are kept, 5 by default, at least 1).
struct CopySettings {
    bool enabled = true;
    std::filesystem::path folder;
    int keep = 5;
};

inline constexpr const char* kDefaultCopyFolder = "/var/backups/crearbd";
inline constexpr const char* kDefaultJournal = "/var/log/crearbd/acciones.log";

// Throws platform::SettingsError, in Spanish, naming the setting that is wrong.
CopySettings copySettings(const platform::Credentials& credentials);

// The journal of actions: FicheroRegistro, an absolute path, or kDefaultJournal.
std::filesystem::path journalFile(const platform::Credentials& credentials);

}  // namespace crearbd::safety
