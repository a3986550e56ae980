#pragma once

#include <atomic>
#include <filesystem>

namespace crearbd::interaction {
class Dialogs;
class Progress;
}  // namespace crearbd::interaction
namespace crearbd::odbc {
struct HostProfile;
class SuperuserSession;
}  // namespace crearbd::odbc
namespace crearbd::platform {
class Credentials;
}

namespace crearbd::actions {

// Everything an action works with, given by the front end that runs it: where it asks and
// tells (dialogs, progress), the superuser session with the password typed into the
// front end, the settings, the build's host profile, the folder of the executable, where
// the bulk-load files go when no setting names their folder, and the flag that a request to
// end the program sets (null where nothing can set it): the action then stops at its next
// statement or step, rolling back what it began.
struct ActionContext {
    interaction::Dialogs& dialogs;
    interaction::Progress& progress;
    odbc::SuperuserSession& session;
    const platform::Credentials& credentials;
    const odbc::HostProfile& profile;
    std::filesystem::path executableFolder;
    const std::atomic<bool>* stop;
};

// How an action ended.
enum class Outcome {
    Done,      // it did what was asked (also "Ya existe el usuario Tarvo")
    Declined,  // a question was answered No: nothing was done
    Failed,    // it failed; its messages say why
};

}  // namespace crearbd::actions
