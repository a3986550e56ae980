#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "interaction/dialogs.h"

namespace crearbd::test {

// Dialogs answered by a script: each message, error and question is recorded in the
// order shown; questions take the queued answers (No when none is left) and file
// dialogs the queued paths (cancel when none is left). `onShow` runs at every dialog,
// so that a test can look at the window while the dialog would be open.
class ScriptedDialogs : public interaction::Dialogs {
  public:
    struct Shown {
        std::string kind;  // "message", "error", "confirm", "file"
        std::string text;
    };

    std::deque<bool> answers;
    std::deque<std::optional<std::string>> files;
    std::vector<Shown> shown;
    std::vector<interaction::FileDialogRequest> fileRequests;
    std::function<void(const Shown&)> onShow;

    void message(const std::string& text) override { record("message", text); }
    void error(const std::string& text) override { record("error", text); }
    bool confirm(const std::string& text) override {
        record("confirm", text);
        if (answers.empty()) return false;
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::optional<std::string> openFile(const interaction::FileDialogRequest& request) override {
        fileRequests.push_back(request);
        record("file", request.filterDescription);
        if (files.empty()) return std::nullopt;
        auto file = files.front();
        files.pop_front();
        return file;
    }

    // The texts of the message boxes, in order.
    std::vector<std::string> messages() const { return textsOf("message"); }
    std::vector<std::string> errors() const { return textsOf("error"); }
    std::vector<std::string> questions() const { return textsOf("confirm"); }
    void clear() { shown.clear(); }

  private:
    void record(const char* kind, const std::string& text) {
        shown.push_back({kind, text});
        if (onShow) onShow(shown.back());
    }
    std::vector<std::string> textsOf(const std::string& kind) const {
        std::vector<std::string> out;
        for (const auto& s : shown) {
            if (s.kind == kind) out.push_back(s.text);
        }
        return out;
    }
};

}  // namespace crearbd::test
