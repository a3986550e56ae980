/*
 * Reads the copy and journal settings from the credentials file. Values that are absent take the
 * defaults of copy_settings.h; values that are present but malformed are refused.
 */
#include "safety/copy_settings.h"

#include <string>

#include "platform/credentials.h"

namespace crearbd::safety {
namespace {

using platform::Credentials;

[[noreturn]] void wrong(const Credentials& credentials, const char* name, const std::string& what) {
    throw platform::SettingsError(std::string("El valor ") + name +
                                  " del fichero de credenciales " + credentials.path() + " " +
                                  what + ". Corríjalo y vuelva a intentarlo.");
}

// An absent setting takes `fallback`, a relative path is refused, and the result is normalised, so
// /var/x/../copias becomes /var/copias.
std::filesystem::path absolutePath(const Credentials& credentials, const char* name,
                                   const char* fallback) {
    const auto setting = credentials.find(name);
    const std::filesystem::path path(setting.value_or(fallback));
    if (!path.is_absolute()) wrong(credentials, name, "debe ser una ruta absoluta");
    return path.lexically_normal();
}

}  // namespace

CopySettings copySettings(const Credentials& credentials) {
    CopySettings settings;
    if (const auto on = credentials.find(Credentials::kCopiasDeSeguridad)) {
        // Only the exact texts 0 and 1 are accepted; when the value is absent, enabled stays true.
        if (*on != "0" && *on != "1")
            wrong(credentials, Credentials::kCopiasDeSeguridad, "debe ser 0 o 1");
        settings.enabled = *on == "1";
    }
    settings.folder = absolutePath(credentials, Credentials::kCarpetaCopias, kDefaultCopyFolder);
    if (const auto keep = credentials.find(Credentials::kCopiasAConservar)) {
        // At most four digits keeps stoi within int range. The value must still be at least 1, so
        // 0000 is refused while 0007 gives 7.
        const bool digits = !keep->empty() && keep->size() <= 4 &&
                            keep->find_first_not_of("0123456789") == std::string::npos;
        if (!digits || std::stoi(*keep) < 1) {
            wrong(credentials, Credentials::kCopiasAConservar,
                  "debe ser un número entero entre 1 y 9999");
        }
        settings.keep = std::stoi(*keep);
    }
    return settings;
}

std::filesystem::path journalFile(const Credentials& credentials) {
    return absolutePath(credentials, Credentials::kFicheroRegistro, kDefaultJournal);
}

}  // namespace crearbd::safety
