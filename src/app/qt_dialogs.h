#pragma once

#include "interaction/dialogs.h"

class QWidget;

namespace crearbd::app {

// The dialogs of the program, with Qt's widgets and Spanish buttons.
class QtDialogs : public interaction::Dialogs {
  public:
    void setParent(QWidget* parent) { parent_ = parent; }

    void message(const std::string& text) override;
    void error(const std::string& text) override;
    bool confirm(const std::string& text) override;
    std::optional<std::string> openFile(const interaction::FileDialogRequest& request) override;

  private:
    QWidget* parent_ = nullptr;
};

// Loads Qt's own Spanish translation, so that its dialogs speak Spanish too.
void installSpanishTranslation();

}  // namespace crearbd::app
