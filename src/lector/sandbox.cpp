#include "lector/sandbox.h"

#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace crearbd::lector {
namespace {

constexpr int kFileFd = 3;

[[noreturn]] void refuse() { ::_exit(125); }

void limit(int resource, rlim_t soft, rlim_t hard) {
    const rlimit value{soft, hard};
    if (::setrlimit(resource, &value) != 0) refuse();
}

// The account "nobody" (65534 where the system has none of that name).
void becomeNobody() {
    uid_t uid = 65534;
    gid_t gid = 65534;
    if (const passwd* pw = ::getpwnam("nobody")) {
        uid = pw->pw_uid;
        gid = pw->pw_gid;
    }
    if (uid == 0 || ::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 ||
        ::setresuid(uid, uid, uid) != 0)
        refuse();
    if (::setuid(0) == 0 || ::geteuid() == 0 || ::getegid() == 0) refuse();  // for good
}

}  // namespace

void enterSandbox(const Limits& limits) {
    const pid_t parent = ::getppid();
    // The tool started it with no other; a kernel without close_range has no way to add one.
    if (::close_range(kFileFd + 1, ~0U, 0) != 0 && errno != ENOSYS) refuse();
    if (::chdir("/") != 0) refuse();
    if (::geteuid() == 0 || ::getuid() == 0) becomeNobody();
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
