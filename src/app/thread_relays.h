#pragma once

// An action runs on a worker thread while the window keeps painting and answering. These
// are what the action sees of the window there: each dialog is shown on the window's
// thread while the action waits for its answer, and progress is handed over as a state
// that the window's thread draws: at once where the action asks the window to paint (so
// that every step it shows is shown, in order), and a few times a second in between (so
// that a long table moves the bar without a call per row).

#include <QObject>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "interaction/dialogs.h"
#include "interaction/progress.h"

namespace crearbd::app {

class ProgressRelay : public interaction::Progress {
  public:
    // `window` lives on the thread that draws; `view` draws there.
    ProgressRelay(QObject& window, interaction::Progress& view) : window_(window), view_(view) {}

    // The worker's side.
    void setStatus(const std::string& phase, const std::string& object) override;
    void setStatusPhase(const std::string& phase) override;
    void setStatusObject(const std::string& object) override;
    void setProgressMaximum(long long maximum) override;
    void setProgress(long long position) override;
    void stepProgress(long long amount = 1) override;
    long long progress() const override;
    void paintStatus() override { post(); }
    void paintWindow() override { post(); }

    // The window's side: draws the newest state, unless steps the action asked to be
    // shown are still on their way (they come first, in order).
    void drawLatest();
    // Draws the newest state now, whatever is on its way (before a dialog, at the end).
    void drawNow();

  private:
    struct State {
        std::string phase, object;
        long long maximum = 1;
        long long position = 0;
        std::uint64_t version = 0;
    };
    template <class Change>
    void change(Change&& apply);
    void post();
    void draw(const State& state);
    State snapshot() const;

    QObject& window_;
    interaction::Progress& view_;
    mutable std::mutex mutex_;
    State state_;
    std::atomic<int> posted_{0};
    // The window's thread only.
    std::uint64_t drawn_ = 0;
    State shown_;
};

class DialogsRelay : public interaction::Dialogs {
  public:
    // `progress` is drawn before each dialog; while `closing` says so, nothing is shown: a
    // message is dropped, a question answered No and a file dialog cancelled.
    DialogsRelay(QObject& window, interaction::Dialogs& dialogs, ProgressRelay& progress,
                 std::function<bool()> closing)
        : window_(window), dialogs_(dialogs), progress_(progress), closing_(std::move(closing)) {}

    void message(const std::string& text) override;
    void error(const std::string& text) override;
    bool confirm(const std::string& text) override;
    std::optional<std::string> openFile(const interaction::FileDialogRequest& request) override;

  private:
    template <class Show, class Result>
    Result onWindow(Show&& show, Result whenClosing);

    QObject& window_;
    interaction::Dialogs& dialogs_;
    ProgressRelay& progress_;
    std::function<bool()> closing_;
};

}  // namespace crearbd::app
