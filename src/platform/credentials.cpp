#include "platform/credentials.h"

#include <QFileInfo>
#include <QSettings>
#include <QStringList>
#include <cstdlib>

namespace crearbd::platform {
namespace {

const char* const kNames[] = {Credentials::kClaveRol,
                              Credentials::kClaveRolMd5,
                              Credentials::kClaveCorsalMdb,
                              Credentials::kClaveEmpresMdb,
                              Credentials::kClaveAdministradorInicial,
                              Credentials::kCarpetaCarga};

}  // namespace

std::string Credentials::defaultPath() {
    const char* env = std::getenv("CREARBD_CREDENCIALES");
    return (env && *env) ? env : "/etc/crearbd/credenciales.conf";
}

Credentials Credentials::load(const std::string& path) {
    Credentials c;
    c.path_ = path;
    const QString file = QString::fromStdString(path);
    const QFileInfo info(file);
    if (!info.exists()) {
        c.problem_ = "no existe";
        return c;
    }
    if (!info.isReadable() || !info.isFile()) {
        c.problem_ = "no se puede leer";
        return c;
    }
    QSettings settings(file, QSettings::IniFormat);
    if (settings.status() != QSettings::NoError) {
        c.problem_ = "no tiene el formato de un fichero INI";
        return c;
    }
    for (const char* name : kNames) {
        const QVariant v = settings.value(QString::fromLatin1(name));
        if (!v.isValid()) continue;
        if (v.userType() == QMetaType::QStringList) {
            // An unquoted comma makes QSettings read a list: the value is not what was meant.
            c.problem_ = std::string("el valor ") + name +
                         " contiene comas y debe escribirse entre comillas dobles";
            continue;
        }
        const std::string value = v.toString().toStdString();
        if (!value.empty()) c.values_[name] = value;
    }
    return c;
}

Credentials Credentials::fromValues(std::map<std::string, std::string> values, std::string path) {
    Credentials c;
    c.path_ = std::move(path);
    c.values_ = std::move(values);
    return c;
}

std::optional<std::string> Credentials::find(const std::string& name) const {
    const auto it = values_.find(name);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

const std::string& Credentials::require(const std::string& name) const {
    const auto it = values_.find(name);
    if (it != values_.end()) return it->second;
    std::string message = "Falta el valor " + name + " en el fichero de credenciales " + path_;
    if (!problem_.empty()) message += " (el fichero " + problem_ + ")";
    message += ". Configúrelo y vuelva a intentarlo.";
    throw SettingsError(message);
}

}  // namespace crearbd::platform
