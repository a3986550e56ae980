#pragma once

#include <chrono>
#include <cstdio>
#include <string>

#include "interaction/progress.h"

namespace crearbd::app {

// Progress in the terminal. On a terminal: one line redrawn in place, the two labels'
// texts, the table's position among the tables ("12/22") and a bar with its percentage and
// the rows per second, sized to the terminal's width. Otherwise (a pipe, a log file): a
// plain line each time the labels change and are drawn, without the bar. The phases after
// the last table (keys put back, commit, VACUUM) each get a line of their own.
class ConsoleProgress : public interaction::Progress {
  public:
    // `out` is where the progress goes; `terminal` says whether it is a terminal.
    ConsoleProgress(std::FILE* out, bool terminal);

    void setStatus(const std::string& phase, const std::string& object) override;
    void setStatusPhase(const std::string& phase) override { phase_ = phase; }
    void setStatusObject(const std::string& object) override { object_ = object; }
    void setProgressMaximum(long long maximum) override;
    void setProgress(long long position) override;
    void stepProgress(long long amount = 1) override;
    long long progress() const override { return position_; }
    void paintStatus() override { draw(); }
    void paintWindow() override { draw(); }
    void setTablePosition(std::size_t index, std::size_t count) override;
    void setPhaseLine(const std::string& phase) override;
    void printText(const std::string& text) override;

    // Takes the bar's line off the terminal, so that a message can be written; the next
    // drawing puts it back.
    void clearLine();

  private:
    void draw();
    int percent() const;
    std::string labels() const;

    std::FILE* out_;
    bool terminal_;
    std::string phase_, object_;
    long long maximum_ = 1;
    long long position_ = 0;
    int drawnPercent_ = -1;
    bool lineShown_ = false;
    std::string printed_;        // the labels last written as a plain line
    std::string tablePosition_;  // "12/22" while the tables are filled, else empty
    std::chrono::steady_clock::time_point tableStart_;
};

}  // namespace crearbd::app
