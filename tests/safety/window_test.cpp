// The window's face of a copy: one more message after the action's own, naming the copy.

#include <gtest/gtest.h>

#include "actions/copy_guard.h"
#include "copies_support.h"
#include "support/window_fixture.h"

using namespace crearbd;
using namespace crearbd::test;
namespace fs = std::filesystem;

// With a copies folder set and a yes queued, creating Ex_brena over the existing database must
// leave exactly one file under copias. It must show the success message, then the announcement
// copyAnnouncement builds from that file's full path, and no error.
TEST(SafetyWindow, CreatingOverADatabaseNamesItsCopyAfterTheSuccessMessage) {
    ScratchFolder folder("copias-ventana");
    WorkingFolder work;
    recreateDatabase("Ex_brena");
    const auto credentials = credentialsWithCopies(folder.path());
    ServerWindow w(credentials);
    w.typePassword(superuserPassword());
    w.dialogs.answers.push_back(true);
    w.click(button::kCreateExBrena);
    // Copies land in the copias folder inside the configured one.
    const auto copies = filesIn(folder.path() / "copias");
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(w.dialogs.messages(),
              (std::vector<std::string>{
                  "Proceso realizado satisfactoriamente",
                  actions::copyAnnouncement(folder.path() / "copias" / copies.front())}));
    EXPECT_TRUE(w.dialogs.errors().empty());
}
