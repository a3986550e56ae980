#include "actions/desktop_choice.h"

#include <filesystem>
#include <stdexcept>

#include "actions/bulk_folder.h"
#include "actions/messages.h"
#include "interaction/dialogs.h"
#include "migration/migration_engine.h"
#include "migration/source_preparation.h"
#include "platform/credentials.h"
#include "platform/desktop/desktop_error.h"
#include "product/databases.h"

namespace crearbd::actions {

std::string DesktopChoice::fileName() const {
    return origin_ ? std::string(origin_->fileName) : std::string();
}

DesktopChoice::Result DesktopChoice::choose(const std::string& path, ActionContext& context) {
    const product::DesktopKind* kind =
        product::desktopKindOf(std::filesystem::path(path).filename().string());
    // Read before anything closes: a missing setting leaves the earlier source as it was.
    const std::string password =
        kind ? context.credentials.require(std::string(kind->credential)) : std::string();
    conecAcc_.reset();
    chosen_ = kind;
    if (kind) {
        password_ = password;
        origin_ = kind;
        path_ = path;
    }
    // Another name only closed the source: the earlier one, if any, opens again.
    if (!origin_) return Result::NotASource;
    Result result = Result::Opened;
    try {
        conecAcc_ = platform::DesktopSource::open(path_, password_);
    } catch (const platform::DesktopError&) {
        context.dialogs.message(messages::kChooseCorrectly);
        result = Result::NotOpened;
    }
    return result;
}

void DesktopChoice::checkChosenFile() const {
    // The orphan Foliar rows of an Empres.mdb are left out as they are read (the file is
    // never written); here the file is checked to have what that rule reads.
    if (chosen_ && conecAcc_) migration::checkOrphanRule(*conecAcc_, chosen_->database->name);
}

Outcome DesktopChoice::migrate(ActionContext& context) {
    // A source chosen earlier may have failed to open again: nothing to ask about then.
    if (!conecAcc_) throw std::runtime_error(messages::kNoSourceOpen);
    if (!context.dialogs.confirm(messages::kMigrationQuestion)) return Outcome::Declined;
    try {
        // A wrong password stops before anything changed: the source stays for another try.
        const auto folder = bulkLoadFolder(context.credentials, context.executableFolder);
        return migration::migrarBase(context.session, context.progress, context.dialogs, *conecAcc_,
                                     std::string(origin_->database->name), folder,
                                     migration::IntegrityChecks::AfterLoads,
                                     copyBefore(context, Login::Superuser))
                   ? Outcome::Done
                   : Outcome::Failed;
    } catch (...) {
        // A file that changed or could not be read any more must be chosen again.
        if (!conecAcc_->usable()) conecAcc_.reset();
        throw;
    }
}

}  // namespace crearbd::actions
