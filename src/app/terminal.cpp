#include "app/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace crearbd::app {
namespace {

// The signal that interrupted a secret's question, 0 while none has.
volatile std::sig_atomic_t caught = 0;

// Puts the terminal's settings back and re-raises the signal that interrupted a read, so
// that Ctrl+C still ends the program but never leaves the terminal without echo.
class EchoOff {
  public:
    explicit EchoOff(int fd) : fd_(fd) {
        if (tcgetattr(fd_, &saved_) != 0) return;
        termios quiet = saved_;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        quiet.c_lflag |= ECHONL;
        // TCSANOW, never TCSAFLUSH: what was already typed is part of the answer.
        active_ = tcsetattr(fd_, TCSANOW, &quiet) == 0;
        struct sigaction interrupted {};
        interrupted.sa_handler = [](int signal) { caught = signal; };
        sigemptyset(&interrupted.sa_mask);
        interrupted.sa_flags = 0;  // no SA_RESTART: the read returns EINTR
        sigaction(SIGINT, &interrupted, &savedInt_);
        sigaction(SIGTERM, &interrupted, &savedTerm_);
        sigaction(SIGHUP, &interrupted, &savedHup_);
    }
    ~EchoOff() {
        if (active_) tcsetattr(fd_, TCSANOW, &saved_);
        sigaction(SIGINT, &savedInt_, nullptr);
        sigaction(SIGTERM, &savedTerm_, nullptr);
        sigaction(SIGHUP, &savedHup_, nullptr);
        if (caught != 0) {
            const int signal = caught;
            caught = 0;
            std::raise(signal);
        }
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

  private:
    int fd_;
    termios saved_{};
    bool active_ = false;
    struct sigaction savedInt_ {};
    struct sigaction savedTerm_ {};
    struct sigaction savedHup_ {};
};

}  // namespace

Terminal::Terminal() : fd_(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC)) {}

Terminal::~Terminal() {
    if (fd_ >= 0) ::close(fd_);
}

void Terminal::write(std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd_, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

std::optional<std::string> Terminal::readLine() {
    std::string line;
    char c = 0;
    for (;;) {
        // A signal that came after the prompt but before the wait began would not interrupt
        // it: the wait is in short steps that look for one.
        if (caught != 0) return std::nullopt;
        pollfd ready{fd_, POLLIN, 0};
        const int polled = ::poll(&ready, 1, 100);
        if (polled == 0) continue;
        if (polled < 0) return std::nullopt;  // an error, or a signal that ends the question
        const ssize_t n = ::read(fd_, &c, 1);
        if (n < 0) return std::nullopt;  // an error, or a signal that ends the question
        if (n == 0) return line.empty() ? std::nullopt : std::optional<std::string>(line);
        if (c == '\n') return line;
        line.push_back(c);
    }
}

std::optional<std::string> Terminal::ask(std::string_view text) {
    if (!available()) return std::nullopt;
    write(text);
    return readLine();
}

std::optional<std::string> Terminal::askSecret(std::string_view text) {
    if (!available()) return std::nullopt;
    // The echo goes off before the prompt shows: whatever is typed after it is never shown.
    const EchoOff quiet(fd_);
    write(text);
    return readLine();
}

}  // namespace crearbd::app
