/*
 * Resolves the folder for bulk-load files from the CarpetaCarga setting, or from the default built
 * from `executableFolder` when the setting is absent, and passes either one through
 * platform::trustedFolder before returning it.
 */
#include "actions/bulk_folder.h"

#include "platform/credentials.h"
#include "platform/trusted_files.h"

namespace crearbd::actions {

std::filesystem::path bulkLoadFolder(const platform::Credentials& credentials,
                                     const std::filesystem::path& executableFolder) {
    const auto setting = credentials.find(platform::Credentials::kCarpetaCarga);
    // With no setting, the default folder is not checked for being absolute. Only a folder named
    // in the settings must be absolute.
    if (!setting) return platform::trustedFolder(platform::defaultBulkFolder(executableFolder));
    const std::filesystem::path folder(*setting);
    if (!folder.is_absolute()) {
        throw platform::SettingsError(
            std::string("El valor ") + platform::Credentials::kCarpetaCarga +
            " del fichero de credenciales " + credentials.path() + " debe ser una ruta absoluta.");
    }
    return platform::trustedFolder(folder);
}

}  // namespace crearbd::actions
