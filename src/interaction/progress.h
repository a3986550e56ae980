#pragma once

#include <cstddef>
#include <string>

namespace crearbd::interaction {

// Where a long action shows how it goes: the status pair (l1, the phase; l2, the object
// being worked on) and the progress bar PB of the window. Setting a value changes what
// will be drawn; the two paint calls ask for it to be shown now: every state an action
// paints is shown, in order, while the steps in between may be drawn together.
class Progress {
  public:
    virtual ~Progress() = default;

    virtual void setStatus(const std::string& phase, const std::string& object) = 0;
    virtual void setStatusPhase(const std::string& phase) = 0;
    virtual void setStatusObject(const std::string& object) = 0;

    virtual void setProgressMaximum(long long maximum) = 0;
    virtual void setProgress(long long position) = 0;
    virtual void stepProgress(long long amount = 1) = 0;
    virtual long long progress() const = 0;

    // Draws the status pair and the bar now ("update the window").
    virtual void paintStatus() = 0;
    // Draws the whole window now ("repaint the window").
    virtual void paintWindow() = 0;

    // Where a long action is among its steps, for a view that shows more than the status
    // pair and the bar (the text mode); the window shows none of it. The table being filled
    // is `index` (from 1) of `count`:
    virtual void setTablePosition(std::size_t index, std::size_t count) {
        (void)index;
        (void)count;
    }
    // A phase after the last table (keys put back, commit, VACUUM) has begun:
    virtual void setPhaseLine(const std::string& phase) { (void)phase; }
    // A text to print as it stands (the summary of a migration):
    virtual void printText(const std::string& text) { (void)text; }
};

}  // namespace crearbd::interaction
