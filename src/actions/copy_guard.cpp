/*
 * Makes the copy that an action run takes of a database before changing it, and puts a copy file
 * back into its database. CopyGuard::copy notes each database once for the journal, then, if
 * copies are enabled, asks serverLogin where the login reaches the server and how big the database
 * is. It copies only a database that exists, into a prepared folder, and then prunes older copies
 * except the spared one. restoreCopy vets the file, reads which database its archive names, asks,
 * copies that database's present state through copy, and restores from the same open descriptor.
 */
#include "actions/copy_guard.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "interaction/dialogs.h"
#include "odbc/connection_failure.h"
#include "odbc/server_attributes.h"
#include "odbc/superuser_session.h"
#include "platform/credentials.h"
#include "platform/odbc_connection.h"
#include "platform/sql_text.h"
#include "product/databases.h"
#include "safety/copy_settings.h"

namespace crearbd::actions {
namespace {

// The probe connects here, not to the target database, so it succeeds even when the target does
// not exist; the size then comes back empty.
constexpr const char* kMaintenanceDatabase = "postgres";

// A copy file given to restaurar: a regular file of root or of the caller that no other
// account may change, open for reading (what pg_restore then reads is that open file).
int openCopyFile(const std::string& file) {
    // O_NONBLOCK keeps open from blocking on a FIFO, which the fstat check below then refuses as
    // not a regular file.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        throw std::runtime_error("No se puede leer la copia " + file + ": " + std::strerror(errno) +
                                 ".");
    }
    struct stat st {};
    std::string problem;
    // Checks run on the open descriptor, not the path, so the file vetted is the file later read;
    // every refusal closes fd before throwing.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        problem = "no es un fichero normal";
    } else if (st.st_uid != 0 && st.st_uid != ::geteuid()) {
        problem = "pertenece a otro usuario (uid " + std::to_string(st.st_uid) + ")";
    } else if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        problem = "puede ser modificada por otros usuarios";
    }
    if (!problem.empty()) {
        ::close(fd);
        throw std::runtime_error("La copia " + file + " " + problem + " y no se usa.");
    }
    return fd;
}

// The labels while a copy is made; once it has ended, made or not, they are as they were.
class CopyingStatus {
  public:
    // A null status shows nothing; otherwise the destructor restores the labels whether the copy
    // returned or threw.
    CopyingStatus(CopyStatus* status, const std::string& database) : status_(status) {
        if (status_) status_->showCopying(database);
    }
    ~CopyingStatus() {
        if (status_) status_->showCopyEnded();
    }
    CopyingStatus(const CopyingStatus&) = delete;
    CopyingStatus& operator=(const CopyingStatus&) = delete;

  private:
    CopyStatus* status_;
};

}  // namespace

CopyGuard::CopyGuard(const platform::Credentials& credentials, odbc::SuperuserSession& session,
                     std::string action, safety::ClientPrograms programs,
                     const std::atomic<bool>* stop, CopyStatus* status)
    : credentials_(credentials),
      session_(session),
      action_(std::move(action)),
      copier_(std::move(programs), stop),
      status_(status) {}

// A linear search keeps first-seen order with each name once, so restoreCopy noting the database
// and then copy noting it again leaves one entry.
void CopyGuard::noteDatabase(const std::string& database) {
    if (std::find(databases_.begin(), databases_.end(), database) == databases_.end())
        databases_.push_back(database);
}

safety::ServerLogin CopyGuard::serverLogin(Login login, const std::string& database,
                                           std::optional<std::uintmax_t>& size) const {
    safety::ServerLogin server;
    platform::OdbcConnection probe;
    if (login == Login::Superuser) {
        server.user = "postgres";
        server.password = session_.typedPassword();
        odbc::openExplaining(probe,
                             odbc::superuserAttributes(server.password, kMaintenanceDatabase),
                             server.user, kMaintenanceDatabase);
    } else {
        server.user = "Tarvo";
        server.password = credentials_.require(platform::Credentials::kClaveRol);
        odbc::openExplaining(probe, odbc::upgradeAttributes(server.password, kMaintenanceDatabase),
                             server.user, kMaintenanceDatabase);
    }
    // The server as this connection reached it: its address (or, over a local socket, the
    // socket's folder) and port.
    const auto found = probe.query(
        "select coalesce(host(inet_server_addr()), "
        "split_part(current_setting('unix_socket_directories'), ',', 1)), "
        "coalesce(inet_server_port(), current_setting('port')::int)::text, "
        "(select pg_database_size(oid)::text from pg_database where datname = " +
        platform::quoteLiteral(database) + ")");
    // The query selects scalars without FROM, so it always yields one row; column 2 is null when
    // no database has that name, and the coalesced defaults apply when both sources are null.
    const auto& row = found.rows().at(0);
    server.host = row.at(0).value_or("localhost");
    server.port = row.at(1).value_or("5432");
    // Reset first so a reused optional cannot carry an earlier size into "the database exists".
    size.reset();
    if (row.at(2)) size = std::stoull(*row.at(2));
    return server;
}

void CopyGuard::copy(const std::string& database, Login login) {
    // Noted before the settings check, so the journal lists the database even with copies turned
    // off.
    noteDatabase(database);
    const safety::CopySettings settings = safety::copySettings(credentials_);
    if (!settings.enabled) return;
    std::optional<std::uintmax_t> size;
    const safety::ServerLogin server = serverLogin(login, database, size);
    if (!size) return;  // nothing there yet to lose
    std::optional<safety::CopyFolder> prepared;
    try {
        // Only SettingsError is reworded; any other failure passes unchanged. "Nothing changed"
        // holds because copy runs before the action touches the database.
        prepared.emplace(safety::CopyFolder::prepare(settings.folder));
    } catch (const platform::SettingsError& e) {
        throw std::runtime_error("No se pudo hacer la copia de seguridad de la base de datos " +
                                 database + ": " + e.what() + " No se ha cambiado nada.");
    }
    const safety::CopyFolder& folder = *prepared;
    // Made after the folder is prepared, so the labels change only when a copy really starts.
    const CopyingStatus shown(status_, database);
    copies_.push_back(copier_.copy(folder, server, database, *size, action_));
    // spared_ keeps the file being restored from being pruned when it lives in the copies folder.
    folder.keepNewest(database, settings.keep, spared_);
}

std::string copyAnnouncement(const std::filesystem::path& copy) {
    return "Copia de seguridad hecha antes de la acción: " + copy.string();
}

Outcome restoreCopy(const std::string& file, ActionContext& context, CopyGuard& guard) {
    const int fd = openCopyFile(file);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    const safety::ArchiveInfo archive = guard.copier().readArchive(fd, file);
    if (!product::findDatabase(archive.database)) {
        throw std::runtime_error("La copia " + file + " es de la base de datos \"" +
                                 archive.database +
                                 "\", que no es ninguna de las de Tarvo: no se restaura.");
    }
    const std::string& database = archive.database;
    guard.noteDatabase(database);
    // Declining returns before any connection or copy is made.
    if (!context.dialogs.confirm("Se restaurará la base de datos " + database + " con la copia " +
                                 file + " (hecha el " + archive.created +
                                 "). Se perderá lo que la base de datos contiene ahora; antes "
                                 "se hará una copia de seguridad de ello. ¿Desea continuar?")) {
        return Outcome::Declined;
    }
    std::optional<std::uintmax_t> size;
    const safety::ServerLogin server = guard.serverLogin(Login::Superuser, database, size);
    if (!size) {
        throw std::runtime_error("La base de datos " + database +
                                 " no existe en el servidor: créela primero (crear-base " +
                                 database + ") y vuelva a restaurar la copia.");
    }
    // Order matters: spare before copy, so pruning cannot delete the file about to be read; copy
    // before restore, so the contents about to be lost are kept.
    guard.spare(file);
    guard.copy(database, Login::Superuser);
    guard.copier().restore(server, database, fd, file);
    context.dialogs.message("Se restauró la base de datos " + database + " con la copia " + file +
                            ".");
    return Outcome::Done;
}

}  // namespace crearbd::actions
