#pragma once

#include <optional>
#include <string>

#include "platform/odbc_connection.h"

namespace crearbd::platform {

// A file-open dialog's request: its filter is one entry, a description and the accepted
// file names (e.g. "Corsal.mdb;Empres.mdb").
struct FileDialogRequest {
    std::string filterDescription;
    std::string filterPatterns;
    std::string defaultExtension;
};

// The modal dialogs of the tool. The program answers them with Qt; tests with a script.
class Dialogs {
  public:
    virtual ~Dialogs() = default;
    // A message box with one button, "Aceptar".
    virtual void message(const std::string& text) = 0;
    // An error box, for what a click handler let through.
    virtual void error(const std::string& text) = 0;
    // A question with "Sí" and "No"; only "Sí" gives true.
    virtual bool confirm(const std::string& text) = 0;
    // The full path of the chosen file, or nothing when the user cancels.
    virtual std::optional<std::string> openFile(const FileDialogRequest& request) = 0;
};

// What an action sees of the window: its dialogs, the status pair l1/l2 and the progress
// bar PB, and the superuser connection ConecPos with its opening routine.
class ActionView {
  public:
    virtual ~ActionView() = default;

    virtual Dialogs& dialogs() = 0;

    virtual void setStatus(const std::string& l1, const std::string& l2) = 0;
    virtual void setStatusObject(const std::string& l2) = 0;
    virtual void setStatusPhase(const std::string& l1) = 0;
    // Paints what is pending now / repaints the whole window.
    virtual void update() = 0;
    virtual void repaint() = 0;

    virtual void setProgressMaximum(long long maximum) = 0;
    virtual void setProgress(long long position) = 0;
    virtual void stepProgress(long long amount = 1) = 0;
    virtual long long progress() const = 0;

    // ConectarPos: reopens the superuser connection on `database` with the typed password.
    // On failure it has shown its message, closed the connection and put the focus on the
    // password box, and returns false.
    virtual bool conectarPos(const std::string& database) = 0;
    virtual OdbcConnection& conecPos() = 0;
};

}  // namespace crearbd::platform
