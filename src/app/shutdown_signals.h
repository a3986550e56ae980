#pragma once

#include <atomic>

namespace crearbd::app {

// The process holds passwords in its memory: it is made non-dumpable (no other process of
// its account may trace it or read its memory) and writes no core file.
void keepMemoryPrivate();

// SIGTERM, SIGINT and SIGHUP, caught for as long as one instance lives: instead of ending
// the program where it stands (leaving a migration's bulk files of customer data behind),
// they set `requested()`, which the running action checks at its next statement or step,
// so that it rolls back and removes its files; then the front end ends (the text mode with
// status 1, the window closes). `notifier()` becomes readable when a signal has arrived,
// for an event loop to watch. A blocking read of the terminal is interrupted (EINTR).
class ShutdownSignals {
  public:
    ShutdownSignals();
    ~ShutdownSignals();
    ShutdownSignals(const ShutdownSignals&) = delete;
    ShutdownSignals& operator=(const ShutdownSignals&) = delete;

    const std::atomic<bool>& requested() const;
    int notifier() const;
};

}  // namespace crearbd::app
