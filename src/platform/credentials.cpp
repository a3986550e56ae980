/*
 * Reads the tool's credentials and settings from an INI file and hands them out by name. load
 * never throws. It records either a problem (the file is missing, unreadable or malformed, or a
 * value was read as a list) or a refusal (the owner check or read rights for others), together
 * with whatever values it could read. require turns these into SettingsError only when an action
 * asks for a value. find returns optional settings without those checks.
 */
#include "platform/credentials.h"

#include "platform/trusted_files.h"

#include <sys/stat.h>

#include <QCryptographicHash>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>
#include <cstdlib>

namespace crearbd::platform {
namespace {

// What the file may give: the five credentials, the bulk-file folder, the copies and the
// journal.
const char* const kSettings[] = {Credentials::kClaveRol,
                                 Credentials::kClaveRolMd5,
                                 Credentials::kClaveCorsalMdb,
                                 Credentials::kClaveEmpresMdb,
                                 Credentials::kClaveAdministradorInicial,
                                 Credentials::kCarpetaCarga,
                                 Credentials::kCarpetaCopias,
                                 Credentials::kCopiasAConservar,
                                 Credentials::kCopiasDeSeguridad,
                                 Credentials::kFicheroRegistro,
                                 Credentials::kCarpetaInformes};

}  // namespace

std::string Credentials::defaultPath() {
    const char* env = std::getenv("CREARBD_CREDENCIALES");
    // An unset or empty CREARBD_CREDENCIALES falls back to the fixed path.
    return (env && *env) ? env : "/etc/crearbd/credenciales.conf";
}

std::string Credentials::md5Form(const std::string& claveRol) {
    const QByteArray digest = QCryptographicHash::hash(
        QByteArray::fromStdString(claveRol + "Tarvo"), QCryptographicHash::Md5);
    return "md5" + digest.toHex().toStdString();
}

Credentials Credentials::load(const std::string& path) {
    Credentials c;
    // The path is kept even when loading fails, so require's messages can name the file.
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
    // The file holds the passwords of superuser roles: no other account may write it (its
    // owner could) or read it.
    try {
        // Any SettingsError thrown here becomes the refusal, and every later require rethrows its
        // text.
        checkOwnedFile(path);
    } catch (const SettingsError& e) {
        c.refusal_ = e.what();
        return c;
    }
    struct stat st {};
    // A failing stat is refused like a file that others can read. Mode 0640 is refused and 0600 is
    // accepted.
    if (::stat(path.c_str(), &st) != 0 || (st.st_mode & (S_IRGRP | S_IROTH)) != 0) {
        c.refusal_ = "El fichero de credenciales " + path +
                     " puede ser leído por otros usuarios y no se usa. Protéjalo con la orden "
                     "\"chmod 600 " +
                     path + "\" y vuelva a intentarlo.";
        return c;
    }
    QSettings settings(file, QSettings::IniFormat);
    if (settings.status() != QSettings::NoError) {
        c.problem_ = "no tiene el formato de un fichero INI";
        return c;
    }
    for (const char* name : kSettings) {
        const QVariant v = settings.value(QString::fromLatin1(name));
        // A key the file does not give yields an invalid QVariant and is skipped.
        if (!v.isValid()) continue;
        if (v.userType() == QMetaType::QStringList) {
            // An unquoted comma makes QSettings read a list: the value is not what was meant.
            c.problem_ = std::string("el valor ") + name +
                         " contiene comas y debe escribirse entre comillas dobles";
            // Reading goes on, so other values still load; problem_ keeps only the last such
            // message.
            continue;
        }
        const std::string value = v.toString().toStdString();
        // An empty value is stored as absent, so require reports it as missing.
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
    // A refusal blocks every name, even names the file does give.
    if (!refusal_.empty()) throw SettingsError(refusal_);
    const auto it = values_.find(name);
    if (it == values_.end()) {
        std::string message = "Falta el valor " + name + " en el fichero de credenciales " + path_;
        // The read problem is appended so the message explains why the value may be missing.
        if (!problem_.empty()) message += " (el fichero " + problem_ + ")";
        message += ". Configúrelo y vuelva a intentarlo.";
        throw SettingsError(message);
    }
    // This check runs only through require; find returns ClaveRolMd5 unchecked.
    if (name == kClaveRolMd5) {
        // Both describe Tarvo's password; a role created with a stale md5 form could not
        // log in with ClaveRol. Without ClaveRol there is nothing to compare it with.
        const auto plain = values_.find(kClaveRol);
        // When ClaveRol is absent, ClaveRolMd5 is returned without comparison.
        if (plain != values_.end() && it->second != md5Form(plain->second)) {
            throw SettingsError(std::string("El valor ") + kClaveRolMd5 +
                                " del fichero de credenciales " + path_ + " no corresponde a " +
                                kClaveRol + ": debe ser \"md5\" seguido del MD5 (" +
                                "32 cifras hexadecimales en minúsculas) de " + kClaveRol +
                                " seguido de \"Tarvo\". Corríjalo y vuelva a intentarlo.");
        }
    }
    return it->second;
}

}  // namespace crearbd::platform
