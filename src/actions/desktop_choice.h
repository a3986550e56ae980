#pragma once

#include <optional>
#include <string>

#include "actions/action_context.h"
#include "platform/desktop/desktop_source.h"

namespace crearbd::product {
struct DesktopKind;
}

namespace crearbd::actions {

// The desktop source of a migration: ConecAcc, the file opened when it was chosen, and
// FicheroOrigen, the bare name of the last file accepted. A choice of a file of another
// name keeps the earlier choice and opens it again; a file that changed or could not be
// read any more during a migration must be chosen again.
class DesktopChoice {
  public:
    enum class Result {
        Opened,      // the file (or, for another name, the earlier one) is open
        NotOpened,   // it could not be opened: the message saying so has been shown
        NotASource,  // another name and no earlier choice: nothing is open, nothing said
    };

    // The choice of `path`: accepted by its bare name and opened with its kind's password.
    Result choose(const std::string& path, ActionContext& context);
    // Then, for an Empres.mdb just chosen and open, the check that it has what its orphan
    // rule reads. Throws DesktopError naming what is missing.
    void checkChosenFile() const;

    // After the question, the migration of the open source into the database of its kind.
    Outcome migrate(ActionContext& context);

    bool isOpen() const { return conecAcc_.has_value(); }
    // FicheroOrigen: empty until a file is accepted.
    std::string fileName() const;
    // The file ConecAcc has open, empty when it is closed.
    std::string openPath() const { return conecAcc_ ? conecAcc_->path() : std::string(); }

  private:
    std::optional<platform::DesktopSource> conecAcc_;
    const product::DesktopKind* origin_ = nullptr;
    const product::DesktopKind* chosen_ = nullptr;  // the kind of the last choice's name
    std::string path_;
    std::string password_;
};

}  // namespace crearbd::actions
