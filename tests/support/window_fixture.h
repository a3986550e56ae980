#pragma once

#include <gtest/gtest.h>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <string>

#include "app/frm_main.h"
#include "odbc/host_profile.h"
#include "support/pg_test.h"
#include "support/scripted_dialogs.h"

namespace crearbd::test {

// The real window on the test server's data source, with its dialogs answered by a script.
struct ServerWindow {
    ScriptedDialogs dialogs;
    app::TfrmMain frm;

    explicit ServerWindow(const platform::Credentials& credentials = testCredentials())
        : frm(odbc::x64Profile(), credentials, dialogs) {
        frm.show();
    }

    template <class T = QWidget>
    T* get(const char* name) {
        T* w = frm.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    void typePassword(const std::string& password) {
        get<QLineEdit>("edClave")->setText(QString::fromStdString(password));
    }
    void click(const char* button) { get<QPushButton>(button)->click(); }
};

inline const char* const kWrongPassword =
    "La clave del usuario postgres es incorrecta. Vuelva a escribir la misma.";

}  // namespace crearbd::test
