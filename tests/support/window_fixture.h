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
#include "support/window_wait.h"

namespace crearbd::test {

// The real window on the test server's data source, with its dialogs answered by a script.
struct ServerWindow {
    ScriptedDialogs dialogs;
    app::TfrmMain frm;

    explicit ServerWindow(const platform::Credentials& credentials = testCredentials())
        : frm(odbc::x64Profile(), credentials, dialogs) {
        showAndWait(frm);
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
    // Clicks and waits until the action the button started has ended.
    void click(const char* button) { clickAndWait(frm, get<QPushButton>(button)); }
};

// The window's buttons by what they start (their names are the window's own).
namespace button {
inline constexpr const char* kDataSource = "Button6";
inline constexpr const char* kCreateRole = "Button2";
inline constexpr const char* kCreateCorsal = "Button3";
inline constexpr const char* kCreateExportar = "Button4";
inline constexpr const char* kCreateEmpres = "Button5";
inline constexpr const char* kCreateExBrena = "Button7";
inline constexpr const char* kCreateBrena = "Button8";
inline constexpr const char* kUpgradeCorsal = "Button9";
inline constexpr const char* kRouteMonth = "Button10";
inline constexpr const char* kBeforePrefoliar = "Button11";
inline constexpr const char* kChooseSource = "Button1";
inline constexpr const char* kMigrate = "Migrar";
}  // namespace button

inline const char* const kWrongPassword =
    "La clave del usuario postgres es incorrecta. Vuelva a escribir la misma.";

}  // namespace crearbd::test
