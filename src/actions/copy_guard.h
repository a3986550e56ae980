#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "actions/action_context.h"
#include "safety/database_copier.h"

namespace crearbd::odbc {
class SuperuserSession;
}
namespace crearbd::platform {
class Credentials;
}

namespace crearbd::actions {

// Where a copy shows that it is being made: the labels say so while it lasts, then show
// again what the action had set.
class CopyStatus {
  public:
    virtual ~CopyStatus() = default;
    virtual void showCopying(const std::string& database) = 0;
    virtual void showCopyEnded() = 0;
};

// The copies of one action run: before the action changes a database, a copy of it made with
// pg_dump as the action logs in (the superuser with the typed password, or Tarvo with
// ClaveRol), on the server that the action's own connection reaches, into the folder of the
// copies, checked, and the older copies beyond CopiasAConservar removed. With
// CopiasDeSeguridad=0 nothing is copied; the databases are still noted for the journal.
class CopyGuard : public BeforeChange {
  public:
    CopyGuard(const platform::Credentials& credentials, odbc::SuperuserSession& session,
              std::string action, safety::ClientPrograms programs, const std::atomic<bool>* stop,
              CopyStatus* status = nullptr);

    void copy(const std::string& database, Login login) override;

    // Where `login` reaches the server, and the size of `database` there (nothing when it
    // does not exist). Throws with the connection's failure when the login fails.
    safety::ServerLogin serverLogin(Login login, const std::string& database,
                                    std::optional<std::uintmax_t>& size) const;

    const safety::DatabaseCopier& copier() const { return copier_; }
    // The databases the action was about to change, in order, and the copies it made.
    const std::vector<std::string>& databases() const { return databases_; }
    const std::vector<std::filesystem::path>& copies() const { return copies_; }
    void noteDatabase(const std::string& database);
    // A copy that the retention must not remove (the one being restored).
    void spare(std::filesystem::path copy) { spared_ = std::move(copy); }

  private:
    const platform::Credentials& credentials_;
    odbc::SuperuserSession& session_;
    std::string action_;
    safety::DatabaseCopier copier_;
    CopyStatus* status_;  // where a copy shows that it is being made, if anywhere
    std::vector<std::string> databases_;
    std::vector<std::filesystem::path> copies_;
    std::filesystem::path spared_;
};

// The text that names a copy after the action's own messages.
std::string copyAnnouncement(const std::filesystem::path& copy);

// "restaurar FICHERO": puts a copy back into the database it was made from (as the archive
// says), after asking, and after a copy of that database's present state.
Outcome restoreCopy(const std::string& file, ActionContext& context, CopyGuard& guard);

}  // namespace crearbd::actions
