#include <QApplication>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <filesystem>
#include <string>
#include <vector>

#include "app/frm_main.h"
#include "app/qt_dialogs.h"
#include "app/shutdown_signals.h"
#include "app/text_mode.h"
#include "odbc/host_profile.h"

namespace {

int runWindow(int argc, char* argv[], const crearbd::odbc::HostProfile& profile) {
    QApplication application(argc, argv);
    // SIGTERM, SIGINT or SIGHUP end the running action cleanly, then close the window.
    const crearbd::app::ShutdownSignals shutdown;
    // No application display name: Qt would add it to the title bar, which reads exactly
    // the window's own title.
    crearbd::app::installSpanishTranslation();
    crearbd::app::QtDialogs dialogs;
    crearbd::app::TfrmMain frmMain(
        profile,
        crearbd::platform::Credentials::load(crearbd::platform::Credentials::defaultPath()),
        dialogs);
    dialogs.setParent(&frmMain);
    QSocketNotifier signalled(shutdown.notifier(), QSocketNotifier::Read);
    QObject::connect(&signalled, &QSocketNotifier::activated, &frmMain,
                     [&frmMain] { frmMain.interruptAndClose(); });
    frmMain.show();
    return application.exec();
}

}  // namespace

int main(int argc, char* argv[]) {
    // Before anything reads a password.
    crearbd::app::keepMemoryPrivate();
#ifdef CREARBD_PROFILE_X86
    const crearbd::odbc::HostProfile profile = crearbd::odbc::x86Profile();
#else
    const crearbd::odbc::HostProfile profile = crearbd::odbc::x64Profile();
#endif

    // Without arguments the window opens; with any, the text mode runs, which needs no
    // display: it starts Qt's core alone, never a platform plugin.
    if (argc <= 1) return runWindow(argc, argv, profile);
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const std::string program = std::filesystem::path(argv[0]).filename().string();
    QCoreApplication application(argc, argv);
    return crearbd::app::runTextMode(program.empty() ? "CrearBD" : program, arguments, profile);
}
