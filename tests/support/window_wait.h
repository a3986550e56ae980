#pragma once

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QPushButton>
#include <QTimer>

#include "app/frm_main.h"

namespace crearbd::test {

// The window's actions run on a worker thread: these wait, with the window's event loop
// running (which shows the action's dialogs and draws its progress), until the action a
// click or the first show started has ended.
inline void waitForIdle(app::TfrmMain& frm, int timeoutMs = 15 * 60 * 1000) {
    if (!frm.busy()) return;
    QEventLoop loop;
    QObject::connect(&frm, &app::TfrmMain::actionFinished, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_FALSE(frm.busy()) << "la acción no terminó";
}

inline void showAndWait(app::TfrmMain& frm) {
    frm.show();
    waitForIdle(frm);
}

inline void clickAndWait(app::TfrmMain& frm, QPushButton* button) {
    ASSERT_NE(button, nullptr);
    button->click();
    waitForIdle(frm);
}

}  // namespace crearbd::test
