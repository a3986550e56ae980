// ConectarPos on the real server, through the window.

#include <gtest/gtest.h>

#include "support/window_fixture.h"

using namespace crearbd::test;

namespace {

// One window and one session serve both opens. The second conectarPos must leave the session on
// postgres, as current_database shows.
TEST(ConectarPos, TheRightPasswordOpensOnTheNamedDatabase) {
    ServerWindow w;
    EXPECT_FALSE(w.get("Button6")->isEnabled());  // the data source is there
    w.typePassword(superuserPassword());          // holds ; } { = ' " % + and blanks
    ASSERT_TRUE(w.frm.session().conectarPos("template1"));
    EXPECT_EQ(queryValue(w.frm.session().conecPos(), "select current_database()"), "template1");
    EXPECT_EQ(queryValue(w.frm.session().conecPos(), "select current_user"), "postgres");
    // The session is expected to report SQL_ASCII as its client encoding right after opening.
    EXPECT_EQ(queryValue(w.frm.session().conecPos(), "show client_encoding"), "SQL_ASCII");
    // Reopening on another database closes the first connection.
    ASSERT_TRUE(w.frm.session().conectarPos("postgres"));
    EXPECT_EQ(queryValue(w.frm.session().conecPos(), "select current_database()"), "postgres");
    EXPECT_TRUE(w.dialogs.shown.empty());
}

// Each case first opens a good connection on postgres, so a failure must also leave the session
// closed, which isOpen checks.
TEST(ConectarPos, AnyFailureGivesOneMessageAndPutsTheFocusOnThePassword) {
    struct Case {
        const char* name;
        std::string password;
        std::string database;
        // The default message; only the case of the missing database gives its own text.
        std::string message = kWrongPassword;
    };
    const std::vector<Case> cases = {
        {"clave vacía", "", "postgres"},
        {"clave errónea", superuserPassword() + "x", "postgres"},
        {"clave recortada", superuserPassword().substr(1), "postgres"},
        {"base inexistente", superuserPassword(), "no_existe",
         "La base de datos no_existe no existe en el servidor PostgreSQL."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ServerWindow w;
        w.typePassword(superuserPassword());
        ASSERT_TRUE(w.frm.session().conectarPos("postgres"));
        w.typePassword(c.password);
        // Focus is moved to another widget first, so that finding it back on edClave afterwards
        // proves the failure moved it.
        w.get("Button2")->setFocus();
        EXPECT_FALSE(w.frm.session().conectarPos(c.database));
        // Exactly one message and no error dialog for every kind of failure.
        EXPECT_EQ(w.dialogs.messages(), std::vector<std::string>{c.message});
        EXPECT_TRUE(w.dialogs.errors().empty());
        EXPECT_FALSE(w.frm.session().conecPos().isOpen());
        auto* edClave = w.get<QLineEdit>("edClave");
        // The whole typed text is selected, ready to be overwritten. In the empty-password case
        // the selection is empty.
        EXPECT_EQ(edClave->selectedText().toStdString(), c.password);
        EXPECT_EQ(w.frm.focusWidget(), edClave);
    }
}

}  // namespace
