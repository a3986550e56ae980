#pragma once

#include <optional>
#include <string>

namespace crearbd::interaction {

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

}  // namespace crearbd::interaction
