#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>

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

// Who an action logs in as where it changes a database.
enum class Login { Superuser, Tarvo };

// What an action calls right before its first change to a database, once every question it
// asks has been answered Yes: the catalogue makes a copy of the database there (none when
// the database does not exist yet or copies are turned off). What it raises stops the action
// before anything changed.
class BeforeChange {
  public:
    virtual ~BeforeChange() = default;
    virtual void copy(const std::string& database, Login login) = 0;
};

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
    // Set by the catalogue for the action it runs; null elsewhere.
    BeforeChange* beforeChange = nullptr;
};

// The hook that the work of an action calls before it changes a database.
inline std::function<void(const std::string&)> copyBefore(const ActionContext& context,
                                                          Login login) {
    BeforeChange* guard = context.beforeChange;
    if (!guard) return {};
    return [guard, login](const std::string& database) { guard->copy(database, login); };
}

// How an action ended.
enum class Outcome {
    Done,      // it did what was asked (also "Ya existe el usuario Tarvo")
    Declined,  // a question was answered No: nothing was done
    Failed,    // it failed; its messages say why
};

}  // namespace crearbd::actions
