#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "interaction/dialogs.h"

namespace crearbd::app {

class Terminal;

// The dialogs of the text mode. Messages are held until the action ends, so that they go
// to standard output when it succeeded and to standard error when it failed; a question
// first writes what is held. A question is asked on the terminal, answered Yes by --si,
// or, with neither, answered No with a line that says so. The file dialog asks for the
// path on the terminal.
class ConsoleDialogs : public interaction::Dialogs {
  public:
    // `beforeOutput` runs before anything is written (it takes the progress line away).
    ConsoleDialogs(Terminal& terminal, bool yesToAll, std::function<void()> beforeOutput);

    void message(const std::string& text) override;
    void error(const std::string& text) override;
    bool confirm(const std::string& text) override;
    std::optional<std::string> openFile(const interaction::FileDialogRequest& request) override;

    // Whether some question was answered No.
    bool declined() const { return declined_; }
    // Whether an error was shown.
    bool failed() const { return failed_; }

    // Writes what is held: to standard error when `failure`, else to standard output.
    void flush(bool failure);

  private:
    struct Held {
        std::string text;
        bool error;
    };

    Terminal& terminal_;
    bool yesToAll_;
    std::function<void()> beforeOutput_;
    std::vector<Held> held_;
    bool declined_ = false;
    bool failed_ = false;
};

}  // namespace crearbd::app
