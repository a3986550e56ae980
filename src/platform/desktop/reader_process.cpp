#include "platform/desktop/reader_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "platform/desktop/desktop_error.h"
#include "platform/desktop/desktop_source.h"

namespace crearbd::platform {
namespace {

using Kind = DesktopError::Kind;
constexpr auto kSlice = std::chrono::milliseconds(50);

std::string programOf(const ReaderSettings& settings) {
    if (!settings.program.empty()) return settings.program;
    std::error_code error;
    const auto folder = std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
    // Beside the executable in a build; in ../libexec/crearbd when installed (/usr/bin).
    const auto beside = folder / "crearbd-lector";
    if (std::filesystem::is_regular_file(beside, error)) return beside.string();
    return (folder.parent_path() / "libexec" / "crearbd" / "crearbd-lector").string();
}

// A descriptor that closes itself.
class Fd {
  public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

  private:
    int fd_ = -1;
};

struct SpawnActions {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    SpawnActions() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnActions() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
};

// The thread that starts every helper. It has entered network and IPC namespaces of its
// own (a thread may; the tool's other threads stay where they are), so the helpers start
// in them, without network before they drop root. It lives as long as the tool: a helper
// dies with the thread that started it (PR_SET_PDEATHSIG), not with the thread that asked.
// Run unprivileged it cannot have them: the helper then takes a user namespace itself.
class Launcher {
  public:
    // This process's launcher (a forked child starts one of its own).
    static Launcher& get() {
        static std::mutex guard;
        static Launcher* current = nullptr;
        static pid_t owner = 0;
        const std::lock_guard lock(guard);
        if (!current || owner != ::getpid()) {
            current = new Launcher;  // never freed: its thread runs until the process ends
            owner = ::getpid();
            std::thread([l = current] { l->loop(); }).detach();
        }
        return *current;
    }

    // Runs `spawn` on the launcher's thread; its result.
    int run(std::function<int()> spawn) {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return !job_ && !result_; });
        job_ = std::move(spawn);
        wake_.notify_all();
        wake_.wait(lock, [&] { return result_.has_value(); });
        const int result = *result_;
        result_.reset();
        wake_.notify_all();
        return result;
    }

  private:
    Launcher() = default;

    void loop() {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, nullptr);  // the tool's signals go to its own threads
        ::unshare(CLONE_NEWNET | CLONE_NEWIPC);
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return static_cast<bool>(job_); });
            result_ = job_();
            job_ = nullptr;
            wake_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::function<int()> job_;
    std::optional<int> result_;
};

}  // namespace

ReaderProcess::ReaderProcess(const ReaderSettings& settings, int fileFd, const std::string& file)
    : file_(file), whileWaiting_(settings.whileWaiting) {
    const auto cannotStart = [&](int error) {
        return DesktopError(Kind::Unreadable, file_,
                            std::string("no se puede leer: no se pudo iniciar su lector (") +
                                std::strerror(error) + ").");
    };
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0) throw cannotStart(errno);
    Fd inRead(in[0]), inWrite(in[1]);
    if (::pipe2(out, O_CLOEXEC) != 0) throw cannotStart(errno);
    Fd outRead(out[0]), outWrite(out[1]);
    // Above the helper's own numbers, so that no dup2 below lands on its own source.
    Fd file3(::fcntl(fileFd, F_DUPFD_CLOEXEC, 10));
    if (file3.get() < 0) throw cannotStart(errno);
    ::fcntl(outRead.get(), F_SETPIPE_SZ, 1 << 20);  // fewer wake-ups; a smaller pipe works too

    SpawnActions spawn;
    posix_spawn_file_actions_adddup2(&spawn.actions, inRead.get(), STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&spawn.actions, outWrite.get(), STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&spawn.actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&spawn.actions, file3.get(), reader::kFileDescriptor);
    posix_spawn_file_actions_addclosefrom_np(&spawn.actions, reader::kFileDescriptor + 1);
    // Every signal at its default and none blocked, whatever the tool's threads set.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&spawn.attributes, &none);
    posix_spawnattr_setsigdefault(&spawn.attributes, &all);
    posix_spawnattr_setflags(&spawn.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    const std::string program = programOf(settings);
    const std::string memory = std::to_string(settings.memoryBytes);
    const std::string cpu = std::to_string(settings.cpuSeconds);
    std::vector<char*> argv = {
        const_cast<char*>("crearbd-lector"), const_cast<char*>(reader::kMemoryOption),
        const_cast<char*>(memory.c_str()),   const_cast<char*>(reader::kCpuOption),
        const_cast<char*>(cpu.c_str()),      nullptr};
    std::vector<char*> envp;  // nothing of the tool's environment
    for (const auto& entry : settings.environment) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    const int error = Launcher::get().run([&] {
        return ::posix_spawn(&pid_, program.c_str(), &spawn.actions, &spawn.attributes, argv.data(),
                             envp.data());
    });
    if (error != 0) {
        pid_ = -1;
        throw cannotStart(error);
    }
    toReader_ = inWrite.release();
    fromReader_ = outRead.release();
    ::fcntl(fromReader_, F_SETFL, ::fcntl(fromReader_, F_GETFL) | O_NONBLOCK);
    buffer_.resize(1 << 20);
}

ReaderProcess::~ReaderProcess() { stop(); }

void ReaderProcess::stop() noexcept {
    if (toReader_ >= 0) ::close(toReader_);
    if (fromReader_ >= 0) ::close(fromReader_);
    toReader_ = fromReader_ = -1;
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
    }
}

void ReaderProcess::fail(const std::string& reason) {
    stop();
    failed_ = true;
    throw DesktopError(Kind::Damaged, file_, "está dañado o no se puede leer: " + reason + ".");
}

void ReaderProcess::send(std::string_view bytes) {
    if (failed_) fail("su lectura se interrumpió");
    // A helper that is gone must not end the tool with SIGPIPE: the signal is blocked in
    // this thread while writing, and taken back if the write raised it.
    sigset_t pipeSignal, previous;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    bool broken = false;
    while (!bytes.empty()) {
        const ssize_t n = ::write(toReader_, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            broken = true;
            break;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    if (broken) {
        const timespec now{0, 0};
        sigset_t pending;
        sigpending(&pending);
        if (sigismember(&pending, SIGPIPE)) sigtimedwait(&pipeSignal, nullptr, &now);
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (broken) fail("su lectura se interrumpió");
}

// Reads what the helper has sent, waiting until `deadline`; false when nothing more came.
bool ReaderProcess::fill(Clock::time_point deadline) {
    if (start_ == end_) start_ = end_ = 0;
    if (end_ == buffer_.size()) {
        if (start_ > 0) {
            std::memmove(buffer_.data(), buffer_.data() + start_, end_ - start_);
            end_ -= start_;
            start_ = 0;
        } else {
            buffer_.resize(buffer_.size() * 2);
        }
    }
    auto lastPaint = Clock::now();
    for (;;) {
        const ssize_t n = ::read(fromReader_, buffer_.data() + end_, buffer_.size() - end_);
        if (n > 0) {
            end_ += static_cast<std::size_t>(n);
            return true;
        }
        if (n == 0) fail("su lectura se interrumpió");
        if (errno == EINTR) continue;
        if (errno != EAGAIN) fail("su lectura se interrumpió");
        const auto now = Clock::now();
        if (now >= deadline) fail("su lectura no termina");
        if (whileWaiting_ && now - lastPaint >= kSlice) {
            whileWaiting_();
            lastPaint = Clock::now();
        }
        const auto wait = std::min<Clock::duration>(kSlice, deadline - now);
        pollfd p{fromReader_, POLLIN, 0};
        ::poll(&p, 1, static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(wait).count()));
    }
}

reader::Message ReaderProcess::receive(std::string_view& payload, Clock::time_point deadline) {
    if (failed_) fail("su lectura se interrumpió");
    reader::Frame frame{};
    for (;;) {
        std::string_view held(buffer_.data() + start_, end_ - start_);
        try {
            if (reader::takeMessage(held, frame, payload)) break;
        } catch (const reader::MalformedMessage&) {
            fail("su lectura dio un resultado no válido");
        }
        if (held.size() >= reader::kFrameSize) {
            // Room for the whole message, from the front of the buffer.
            const std::size_t whole = reader::kFrameSize + reader::decodeFrame(held).length;
            if (start_ + whole > buffer_.size()) {
                std::memmove(buffer_.data(), buffer_.data() + start_, end_ - start_);
                end_ -= start_;
                start_ = 0;
                if (buffer_.size() < whole) buffer_.resize(whole);
            }
        }
        fill(deadline);
    }
    start_ += reader::kFrameSize + frame.length;
    return frame.type;
}

}  // namespace crearbd::platform
