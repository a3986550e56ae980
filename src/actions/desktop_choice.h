#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "actions/action_context.h"
#include "migration/migration_engine.h"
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
    // Its summary goes to the reports folder (and, in the text mode, to the terminal). When
    // it fails on the file's data (a value, a key or a reference the target refuses, a table
    // that does not match), the file is checked and one more message tells how many rows to
    // fix, the first ones and the report's path.
    Outcome migrate(ActionContext& context);

    // The check of the open source: the migration run and rolled back, every problem in a
    // report. Done when the file would migrate cleanly, Failed when not (its message says
    // how many rows to fix, the first ones and where the report is).
    Outcome check(ActionContext& context);

    bool isOpen() const { return conecAcc_.has_value(); }
    // FicheroOrigen: empty until a file is accepted.
    std::string fileName() const;
    // The file ConecAcc has open, empty when it is closed.
    std::string openPath() const { return conecAcc_ ? conecAcc_->path() : std::string(); }

  private:
    // Runs `mode` into the database of the open source, letting its failure through after
    // dropping a source that can no longer be read. False when refused.
    bool run(ActionContext& context, migration::RunMode mode, migration::Findings& findings);
    // After a migration failed on the file's data: the check, its report, and the message
    // that tells how many rows to fix. Says nothing more when the check finds nothing.
    void explainFailure(ActionContext& context, const std::filesystem::path& reports);

    std::optional<platform::DesktopSource> conecAcc_;
    const product::DesktopKind* origin_ = nullptr;
    const product::DesktopKind* chosen_ = nullptr;  // the kind of the last choice's name
    std::string path_;
    std::string password_;
};

}  // namespace crearbd::actions
