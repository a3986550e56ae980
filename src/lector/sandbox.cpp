#include "lector/sandbox.h"

#include <grp.h>
#include <linux/capability.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/desktop/reader_protocol.h"

namespace crearbd::lector {
namespace {

constexpr int kFileFd = platform::reader::kFileDescriptor;

// The reader's own system account, made when the package is installed; "nobody" where
// there is none (65534 where there is not even that).
constexpr const char* kAccount = "_crearbd";
constexpr const char* kFallbackAccount = "nobody";

[[noreturn]] void refuse() { ::_exit(125); }

void limit(int resource, rlim_t soft, rlim_t hard) {
    const rlimit value{soft, hard};
    if (::setrlimit(resource, &value) != 0) refuse();
}

void becomeReaderAccount() {
    uid_t uid = 65534;
    gid_t gid = 65534;
    const passwd* pw = ::getpwnam(kAccount);
    if (!pw) pw = ::getpwnam(kFallbackAccount);
    if (pw) {
        uid = pw->pw_uid;
        gid = pw->pw_gid;
    }
    if (uid == 0 || ::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 ||
        ::setresuid(uid, uid, uid) != 0)
        refuse();
    if (::setuid(0) == 0 || ::geteuid() == 0 || ::getegid() == 0) refuse();  // for good
}

// True when this process's namespace `name` ("net", "ipc") is not that of process `other`.
bool apartFrom(pid_t other, const char* name) {
    struct stat own {};
    struct stat theirs {};
    const std::string mine = std::string("/proc/self/ns/") + name;
    const std::string its = "/proc/" + std::to_string(other) + "/ns/" + name;
    return ::stat(mine.c_str(), &own) == 0 && ::stat(its.c_str(), &theirs) == 0 &&
           (own.st_ino != theirs.st_ino || own.st_dev != theirs.st_dev);
}

// No capability left, in any namespace it may hold them in.
void dropCapabilities() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capset, &header, data) != 0) refuse();
}

// Network and System V IPC namespaces of its own: no interface but a loopback that is
// down, so no connection anywhere, and no shared memory, semaphore or queue of another
// process. The tool starts it in them when it runs as root (reader_process.cpp); run
// unprivileged, they come inside a user namespace of its own, where the kernel allows one.
// Where neither can be had, it goes on without them.
void isolate(pid_t tool) {
    if (apartFrom(tool, "net") && apartFrom(tool, "ipc")) return;
    if (::geteuid() == 0) {
        ::unshare(CLONE_NEWNET | CLONE_NEWIPC);
        return;
    }
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNET | CLONE_NEWIPC) == 0) dropCapabilities();
}

}  // namespace

void enterSandbox(const Limits& limits) {
    const pid_t parent = ::getppid();
    // The tool started it with no other; a kernel without close_range has no way to add one.
    if (::close_range(kFileFd + 1, ~0U, 0) != 0 && errno != ENOSYS) refuse();
    if (::chdir("/") != 0) refuse();
    isolate(parent);
    if (::geteuid() == 0 || ::getuid() == 0) becomeReaderAccount();
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) refuse();
    // Set after the change of account, which clears both.
    if (::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0) refuse();
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0) != 0) refuse();
    if (::getppid() != parent) refuse();  // the tool is already gone
    limit(RLIMIT_CORE, 0, 0);
    limit(RLIMIT_AS, limits.memoryBytes, limits.memoryBytes);
    limit(RLIMIT_CPU, limits.cpuSeconds, limits.cpuSeconds + 5);
    limit(RLIMIT_FSIZE, 0, 0);
    limit(RLIMIT_NOFILE, 16, 16);
    limit(RLIMIT_NPROC, 0, 0);
}

}  // namespace crearbd::lector
