#include "app/shutdown_signals.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <csignal>

namespace crearbd::app {
namespace {

constexpr std::array kSignals{SIGTERM, SIGINT, SIGHUP};

// A signal handler reaches no object: what it touches lives here, written only by the
// handler (the flag, a byte into the pipe) and by the one ShutdownSignals at its start.
std::atomic<bool> requestedFlag{false};
int pipeEnds[2] = {-1, -1};

void onSignal(int) {
    const int saved = errno;
    requestedFlag.store(true);
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(pipeEnds[1], &byte, 1);
    errno = saved;
}

}  // namespace

void keepMemoryPrivate() {
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
}

ShutdownSignals::ShutdownSignals() {
    if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) pipeEnds[0] = pipeEnds[1] = -1;
    struct sigaction caught {};
    caught.sa_handler = onSignal;
    sigemptyset(&caught.sa_mask);
    caught.sa_flags = 0;  // no SA_RESTART: a blocking read of the terminal returns
    for (const int s : kSignals) ::sigaction(s, &caught, nullptr);
}

ShutdownSignals::~ShutdownSignals() {
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    for (const int s : kSignals) ::sigaction(s, &byDefault, nullptr);
    for (int& end : pipeEnds) {
        if (end >= 0) ::close(end);
        end = -1;
    }
}

const std::atomic<bool>& ShutdownSignals::requested() const { return requestedFlag; }

int ShutdownSignals::notifier() const { return pipeEnds[0]; }

}  // namespace crearbd::app
