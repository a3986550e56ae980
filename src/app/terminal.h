#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace crearbd::app {

// The controlling terminal (/dev/tty), where the text mode asks its questions and the
// postgres password whatever its standard input and output are. Without one (a script,
// a pipe, cron) nothing is asked. Owns the descriptor.
class Terminal {
  public:
    Terminal();
    ~Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    bool available() const { return fd_ >= 0; }

    // Writes `text` and reads one line without its end; nothing at the end of input.
    std::optional<std::string> ask(std::string_view text);
    // The same with the echo off: what is typed is never shown. The echo comes back on
    // every path, an interrupt (Ctrl+C) included.
    std::optional<std::string> askSecret(std::string_view text);

  private:
    void write(std::string_view text);
    std::optional<std::string> readLine();

    int fd_ = -1;
};

}  // namespace crearbd::app
