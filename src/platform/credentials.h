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
// file or value, or a file that others may read (it must be chmod 600), is not an error
// until an action asks for a value. Values are never printed.
class Credentials {
  public:
    static constexpr const char* kClaveRol = "ClaveRol";
    static constexpr const char* kClaveRolMd5 = "ClaveRolMd5";
    static constexpr const char* kClaveCorsalMdb = "ClaveCorsalMdb";
    static constexpr const char* kClaveEmpresMdb = "ClaveEmpresMdb";
    static constexpr const char* kClaveAdministradorInicial = "ClaveAdministradorInicial";
    static constexpr const char* kNames[] = {kClaveRol, kClaveRolMd5, kClaveCorsalMdb,
                                             kClaveEmpresMdb, kClaveAdministradorInicial};
    // Not a secret: the folder of the bulk-load files, when it is not the executable's own.
    static constexpr const char* kCarpetaCarga = "CarpetaCarga";
    // Not secrets either: the copies made before destructive actions and the journal.
    static constexpr const char* kCarpetaCopias = "CarpetaCopias";
    static constexpr const char* kCopiasAConservar = "CopiasAConservar";
    static constexpr const char* kCopiasDeSeguridad = "CopiasDeSeguridad";
    static constexpr const char* kFicheroRegistro = "FicheroRegistro";
    // Not a secret: the folder of the reports of checks and migrations.
    static constexpr const char* kCarpetaInformes = "CarpetaInformes";

    static std::string defaultPath();  // honours CREARBD_CREDENCIALES
    static Credentials load(const std::string& path);
    static Credentials fromValues(std::map<std::string, std::string> values,
                                  std::string path = "(valores de prueba)");

    const std::string& path() const { return path_; }
    // The value, or SettingsError naming the file and the value (never a secret): when the
    // value is missing, when the file may be read by other accounts, or, for ClaveRolMd5,
    // when it is not the md5 form of ClaveRol.
    const std::string& require(const std::string& name) const;
    // The value of an optional setting, or nothing when the file does not give it.
    std::optional<std::string> find(const std::string& name) const;

    // PostgreSQL's md5 form of Tarvo's password: "md5" and the MD5 of password + "Tarvo"
    // in lower-case hexadecimal.
    static std::string md5Form(const std::string& claveRol);

  private:
    std::string path_;
    std::string problem_;  // why the file could not be read, empty when it was
    std::string refusal_;  // why the whole file is not used (its permissions), or empty
    std::map<std::string, std::string> values_;
};

}  // namespace crearbd::platform
