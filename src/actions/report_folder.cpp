/*
 * Resolves where reports are written. reportFolder takes the CarpetaInformes setting when there is
 * one and requires it to be absolute; otherwise it asks defaultReportFolder, which picks a fixed
 * folder for root and a per-user state folder for anyone else. The chosen path is then created one
 * folder at a time and passed to trustedFolder, whose result is returned.
 */
#include "actions/report_folder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/credentials.h"
#include "platform/trusted_files.h"

namespace crearbd::actions {
namespace {

constexpr const char* kInstalledReportFolder = "/var/lib/crearbd/informes";

// Creates each missing folder of `folder`, from the top down, with mode 0700.
void makeFolders(const std::filesystem::path& folder) {
    std::filesystem::path path;
    for (const auto& part : folder) {
        path /= part;
        // Each prefix is made in turn, starting at "/" for an absolute path, so "/var/lib/x" tries
        // "/", "/var", "/var/lib", then "/var/lib/x"; EEXIST counts as success, so folders already
        // there keep their mode and only new ones get 0700.
        if (::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) continue;
        throw platform::SettingsError("No se pudo crear la carpeta de informes " + folder.string() +
                                      ": " + path.string() + ": " + std::strerror(errno) + ".");
    }
}

}  // namespace

std::filesystem::path defaultReportFolder(unsigned euid, const char* xdgStateHome,
                                          const char* home) {
    if (euid == 0) return kInstalledReportFolder;
    std::filesystem::path state;
    if (xdgStateHome && std::filesystem::path(xdgStateHome).is_absolute()) {
        state = xdgStateHome;
    } else {
        std::string homeFolder = home ? home : "";
        if (homeFolder.empty()) {
            // An unset or empty HOME falls back to the home folder in the password entry of
            // `euid`.
            const struct passwd* entry = ::getpwuid(euid);
            if (entry && entry->pw_dir) homeFolder = entry->pw_dir;
        }
        // With no home folder found, homeFolder stays empty and this gives the relative
        // ".local/state/…", which reportFolder rejects.
        state = std::filesystem::path(homeFolder) / ".local" / "state";
    }
    return state / "crearbd" / "informes";
}

std::filesystem::path reportFolder(const platform::Credentials& credentials) {
    std::filesystem::path folder;
    if (const auto setting = credentials.find(platform::Credentials::kCarpetaInformes)) {
        folder = *setting;
        if (!folder.is_absolute()) {
            throw platform::SettingsError(std::string("El valor ") +
                                          platform::Credentials::kCarpetaInformes +
                                          " del fichero de credenciales " + credentials.path() +
                                          " debe ser una ruta absoluta.");
        }
    } else {
        folder =
            defaultReportFolder(::geteuid(), std::getenv("XDG_STATE_HOME"), std::getenv("HOME"));
    }
    // Only a default can still be relative here, because a relative setting has already thrown;
    // this is the no-home-folder case.
    if (!folder.is_absolute())
        throw platform::SettingsError("No se encontró la carpeta personal para los informes.");
    makeFolders(folder);
    return platform::trustedFolder(folder, "carpeta de informes");
}

}  // namespace crearbd::actions
