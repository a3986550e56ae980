#pragma once

// The helper that reads a desktop file, as a child process of the tool: started with
// posix_spawn (no fork of the tool's threads) from a thread of the tool that has network
// and IPC namespaces of its own, with nothing of the tool but its two pipes and the file's
// descriptor, an empty environment and no argument that matters but its limits; the helper
// itself drops to its own unprivileged account before it reads anything (see
// src/lector/sandbox.cpp). The object owns the process: its destructor kills and reaps it.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "platform/desktop/reader_protocol.h"

namespace crearbd::platform {

struct ReaderSettings;

class ReaderProcess {
  public:
    using Clock = std::chrono::steady_clock;

    // Starts `settings.program` reading the open file `fileFd`. Throws DesktopError
    // (Unreadable, naming `file`) when it cannot be started.
    ReaderProcess(const ReaderSettings& settings, int fileFd, const std::string& file);
    ~ReaderProcess();
    ReaderProcess(const ReaderProcess&) = delete;
    ReaderProcess& operator=(const ReaderProcess&) = delete;

    // Sends one message. Throws DesktopError (Damaged) when the helper is gone.
    void send(std::string_view bytes);
    // The next message, whole, by `deadline`; its payload stays valid until the next call.
    // Throws DesktopError (Damaged) when the helper dies, stops or exits, does not answer
    // by the deadline, or sends what is not a message; the helper is then killed.
    reader::Message receive(std::string_view& payload, Clock::time_point deadline);

    pid_t pid() const { return pid_; }
    bool failed() const { return failed_; }
    // Kills the helper and throws DesktopError (Damaged) with `reason`; every later call
    // throws too.
    [[noreturn]] void fail(const std::string& reason);

  private:
    bool fill(Clock::time_point deadline);
    void stop() noexcept;

    std::string file_;
    std::function<void()> whileWaiting_;
    pid_t pid_ = -1;
    int toReader_ = -1;
    int fromReader_ = -1;
    bool failed_ = false;
    std::string buffer_;
    std::size_t start_ = 0;  // the first byte not yet handed out
    std::size_t end_ = 0;    // the end of the bytes read
};

}  // namespace crearbd::platform
