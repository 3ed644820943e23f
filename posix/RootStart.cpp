/*
 * Brings the process into a known state: startAsRoot resets signals, limits, umask and
 * environment, and last leaves the session if asked. Only that last step decides the result;
 * failed signal and limit calls are passed over. The environment is rebuilt in place, which is
 * unsafe beside other threads.
 */
#include "posix/RootStart.h"

#include "posix/Spawn.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>

namespace posix {
namespace {

constexpr rlim_t kNone = RLIM_INFINITY;
constexpr rlim_t kMebibyte = 1024 * 1024;

void defaultSignals() {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    // SIGKILL and SIGSTOP cannot be changed, nor can the C library's own
    // signals: those calls fail and change nothing.
    for (int signal = 1; signal < NSIG; ++signal) {
        ::sigaction(signal, &action, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

// A limit that the system does not let root raise to `limit` (inside a
// user namespace, say) is taken as high as the present hard limit allows.
void setLimit(const RootLimit& limit) {
    const rlimit wanted{limit.soft, limit.hard};
    if (::setrlimit(limit.resource, &wanted) == 0) {
        return;
    }
    rlimit present{};
    if (::getrlimit(limit.resource, &present) == 0) {
        // Only the soft limit moves: with 1024 wanted and a present hard limit of 512, it becomes
        // 512 and the hard limit stays.
        present.rlim_cur = std::min(limit.soft, present.rlim_max);
        ::setrlimit(limit.resource, &present);
    }
}

void replaceEnvironment(const std::vector<std::string>& kept) {
    // Values are copied into strings before clearenv, since getenv's pointers lead into the
    // environment it empties. A kept name that is not set is skipped.
    std::vector<std::string> variables = fixedEnvironment();
    for (const auto& name : kept) {
        if (const char* value = std::getenv(name.c_str())) {
            variables.push_back(name + '=' + value);
        }
    }
    ::clearenv();
    for (const auto& variable : variables) {
        // The first '=' ends the name, so a value may hold more of them: A=b=c sets A to b=c.
        const auto equals = variable.find('=');
        ::setenv(variable.substr(0, equals).c_str(), variable.c_str() + equals + 1, 1);
    }
}

} // namespace

const std::vector<RootLimit>& rootLimits() {
    static const std::vector<RootLimit> limits{
        {RLIMIT_CPU, kNone, kNone},
        {RLIMIT_FSIZE, kNone, kNone},
        {RLIMIT_DATA, kNone, kNone},
        {RLIMIT_STACK, 8 * kMebibyte, kNone},
        {RLIMIT_CORE, 0, kNone},
        {RLIMIT_RSS, kNone, kNone},
        {RLIMIT_NPROC, kNone, kNone},
        {RLIMIT_NOFILE, 1024, 4096},
        {RLIMIT_MEMLOCK, 8 * kMebibyte, 8 * kMebibyte},
        {RLIMIT_AS, kNone, kNone},
        {RLIMIT_LOCKS, kNone, kNone},
        {RLIMIT_SIGPENDING, kNone, kNone},
        {RLIMIT_MSGQUEUE, 819200, 819200},
        {RLIMIT_NICE, 0, 0},
        {RLIMIT_RTPRIO, 0, 0},
        {RLIMIT_RTTIME, kNone, kNone},
    };
    return limits;
}

bool startAsRoot(const RootStartOptions& options) {
    defaultSignals();
    for (const auto& limit : rootLimits()) {
        setLimit(limit);
    }
    ::umask(022);
    replaceEnvironment(options.kept);
    // setsid fails for the leader of a process group; the start still succeeds if the process
    // leads its session already, as its session id then equals its own id.
    return !options.ownSession || ::setsid() >= 0 || ::getsid(0) == ::getpid();
}

} // namespace posix
