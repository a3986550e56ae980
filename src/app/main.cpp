#include <QApplication>

#include "app/frm_main.h"
#include "app/qt_dialogs.h"
#include "odbc/host_profile.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    // No application display name: Qt would add it to the title bar, which reads exactly
    // the window's own title.
    crearbd::app::installSpanishTranslation();

#ifdef CREARBD_PROFILE_X86
    const crearbd::odbc::HostProfile profile = crearbd::odbc::x86Profile();
#else
    const crearbd::odbc::HostProfile profile = crearbd::odbc::x64Profile();
#endif

    crearbd::app::QtDialogs dialogs;
    crearbd::app::TfrmMain frmMain(
        profile,
        crearbd::platform::Credentials::load(crearbd::platform::Credentials::defaultPath()),
        dialogs);
    dialogs.setParent(&frmMain);
    frmMain.show();
    return application.exec();
}
