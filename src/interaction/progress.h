#pragma once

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
};

}  // namespace crearbd::interaction
