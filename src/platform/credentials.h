#pragma once

#include <map>
#include <optional>
#include <stdexcept>
#include <string>

namespace crearbd::platform {

// Raised when an action needs a credential that the settings file does not give.
// Its text is Spanish and names the file and the missing value, never a secret.
class SettingsError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The credentials the tool needs and never asks for, read at start from an INI file:
// CREARBD_CREDENCIALES names it, otherwise /etc/crearbd/credenciales.conf. A missing
// file or value is not an error until an action asks for it. Values are never printed.
class Credentials {
  public:
    static constexpr const char* kClaveRol = "ClaveRol";
    static constexpr const char* kClaveRolMd5 = "ClaveRolMd5";
    static constexpr const char* kClaveCorsalMdb = "ClaveCorsalMdb";
    static constexpr const char* kClaveEmpresMdb = "ClaveEmpresMdb";
    static constexpr const char* kClaveAdministradorInicial = "ClaveAdministradorInicial";
    // Not a secret: the folder of the bulk-load files, when it is not the executable's own.
    static constexpr const char* kCarpetaCarga = "CarpetaCarga";

    static std::string defaultPath();  // honours CREARBD_CREDENCIALES
    static Credentials load(const std::string& path);
    static Credentials fromValues(std::map<std::string, std::string> values,
                                  std::string path = "(valores de prueba)");

    const std::string& path() const { return path_; }
    // The value, or SettingsError naming the file and the value.
    const std::string& require(const std::string& name) const;
    // The value of an optional setting, or nothing when the file does not give it.
    std::optional<std::string> find(const std::string& name) const;

  private:
    std::string path_;
    std::string problem_;  // why the file could not be read, empty when it was
    std::map<std::string, std::string> values_;
};

}  // namespace crearbd::platform
