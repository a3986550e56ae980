/*
 * Carries an action's progress and dialogs from a worker thread to the window's thread.
 * ProgressRelay keeps one mutex-guarded state whose version rises with every change. The paint
 * calls post a copy of that state to the window's thread, where draw skips any state no newer than
 * the last one drawn and passes only the changed parts to the view. DialogsRelay runs each dialog
 * on the window's thread, first drawing the newest progress, while the worker waits for the
 * answer.
 */
#include "app/thread_relays.h"

#include <QThread>
#include <algorithm>

namespace crearbd::app {

// ------------------------------------------------------------------ progress

template <class Change>
void ProgressRelay::change(Change&& apply) {
    const std::lock_guard lock(mutex_);
    apply(state_);
    // The version rises under the same lock as the change, so a snapshot's version always matches
    // its contents; draw relies on this to drop older states.
    ++state_.version;
}

void ProgressRelay::setStatus(const std::string& phase, const std::string& object) {
    change([&](State& s) {
        s.phase = phase;
        s.object = object;
    });
}

void ProgressRelay::setStatusPhase(const std::string& phase) {
    change([&](State& s) { s.phase = phase; });
}

void ProgressRelay::setStatusObject(const std::string& object) {
    change([&](State& s) { s.object = object; });
}

void ProgressRelay::setProgressMaximum(long long maximum) {
    change([&](State& s) {
        // A range of 0..0 would draw a busy bar: an empty table shows an empty one.
        s.maximum = std::max<long long>(1, maximum);
        // Lowering the maximum pulls the position back into range: position 80 with a new maximum
        // of 50 becomes 50.
        s.position = std::clamp<long long>(s.position, 0, s.maximum);
    });
}

void ProgressRelay::setProgress(long long position) {
    change([&](State& s) { s.position = std::clamp<long long>(position, 0, s.maximum); });
}

void ProgressRelay::stepProgress(long long amount) {
    change(
        [&](State& s) { s.position = std::clamp<long long>(s.position + amount, 0, s.maximum); });
}

long long ProgressRelay::progress() const {
    const std::lock_guard lock(mutex_);
    return state_.position;
}

ProgressRelay::State ProgressRelay::snapshot() const {
    const std::lock_guard lock(mutex_);
    return state_;
}

void ProgressRelay::post() {
    // Counted before the call is queued, so drawLatest sees it pending and leaves the painted
    // steps to arrive in order.
    ++posted_;
    QMetaObject::invokeMethod(
        &window_,
        [this, state = snapshot()] {
            --posted_;
            draw(state);
        },
        Qt::QueuedConnection);
}

void ProgressRelay::drawLatest() {
    if (posted_.load() == 0) draw(snapshot());
}

void ProgressRelay::drawNow() { draw(snapshot()); }

void ProgressRelay::draw(const State& state) {
    // A queued state can arrive after drawNow has already drawn a newer one; an older or equal
    // version is ignored.
    if (state.version <= drawn_) return;
    drawn_ = state.version;
    // Only what changed reaches the widgets (and so the accessibility bus).
    if (state.phase != shown_.phase) view_.setStatusPhase(state.phase);
    if (state.object != shown_.object) view_.setStatusObject(state.object);
    if (state.maximum != shown_.maximum) view_.setProgressMaximum(state.maximum);
    // The view moves by the difference from its own position: a view at 3 and a state at 10 steps
    // by 7.
    if (state.position != view_.progress()) view_.stepProgress(state.position - view_.progress());
    shown_ = state;
}

// ------------------------------------------------------------------ dialogs

template <class Show, class Result>
Result DialogsRelay::onWindow(Show&& show, Result whenClosing) {
    // When closing, the worker gets the fallback answer and nothing is posted to the window.
    if (closing_ && closing_()) return whenClosing;
    Result result = whenClosing;
    const auto shown = [&] {
        progress_.drawNow();
        result = show();
    };
    // A blocking queued call from the window's own thread would wait on itself, so there the
    // dialog is shown directly.
    if (QThread::currentThread() == window_.thread()) {
        shown();
    } else {
        // The worker blocks until shown has run, so the lambda's references to result and the
        // caller's arguments stay valid.
        QMetaObject::invokeMethod(&window_, shown, Qt::BlockingQueuedConnection);
    }
    return result;
}

void DialogsRelay::message(const std::string& text) {
    onWindow(
        [&] {
            dialogs_.message(text);
            return true;
        },
        false);
}

void DialogsRelay::error(const std::string& text) {
    onWindow(
        [&] {
            dialogs_.error(text);
            return true;
        },
        false);
}

bool DialogsRelay::confirm(const std::string& text) {
    return onWindow([&] { return dialogs_.confirm(text); }, false);
}

std::optional<std::string> DialogsRelay::openFile(const interaction::FileDialogRequest& request) {
    return onWindow([&] { return dialogs_.openFile(request); }, std::optional<std::string>());
}

}  // namespace crearbd::app
