/*
 * Starts child processes through posix_spawn and reaps them with wait4. spawnPrivileged overrides
 * the environment, path lookup and clean start in its own copy of the options and hands over to
 * spawn. The id that spawn returns must later go to one of the wait functions, or the ended child
 * stays a zombie. Once a wait has returned an Ending the child is reaped, and its id must not be
 * used again.
 */
#include "posix/Spawn.h"

#include "posix/Eintr.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string_view>
#include <thread>

extern char** environ;

namespace posix {
namespace {

// The pointers lead into the caller's strings, which must outlive the result and stay unchanged.
// The closing null marks the end of the list for posix_spawn.
std::vector<char*> pointersTo(const std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (const auto& text : strings) {
        pointers.push_back(const_cast<char*>(text.c_str()));
    }
    pointers.push_back(nullptr);
    return pointers;
}

// wait4 into `ending`; its result. Never for an id of 0 or below, which would
// reap any child or a whole group.
pid_t waitInto(pid_t child, int flags, Ending& ending) {
    if (child <= 0) {
        errno = ECHILD;
        return -1;
    }
    return retryOnEintr([&] { return ::wait4(child, &ending.status, flags, &ending.usage); });
}

constexpr const char* kFixedPath = "PATH=/usr/sbin:/usr/bin:/sbin:/bin";
constexpr const char* kLocaleVariables[] = {
    "LANG",    "LANGUAGE",   "LC_ALL",       "LC_CTYPE",       "LC_NUMERIC",
    "LC_TIME", "LC_COLLATE", "LC_MONETARY",  "LC_MESSAGES",    "LC_PAPER",
    "LC_NAME", "LC_ADDRESS", "LC_TELEPHONE", "LC_MEASUREMENT", "LC_IDENTIFICATION"};
constexpr std::size_t kMaxLocaleValue = 128;

// A locale name or a list of them ("de_DE.UTF-8", "de:en"); a value with a
// '/' would make the C library load locale data from that path.
bool isPlainLocaleValue(std::string_view value) {
    return !value.empty() && value.size() <= kMaxLocaleValue &&
           std::all_of(value.begin(), value.end(), [](char c) {
               return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '_' || c == '.' || c == '-' || c == '@' || c == ':';
           });
}

} // namespace

std::vector<std::string> fixedEnvironment() {
    std::vector<std::string> environment{kFixedPath};
    for (const char* name : kLocaleVariables) {
        const char* value = std::getenv(name);
        if (value != nullptr && isPlainLocaleValue(value)) {
            environment.push_back(std::string(name) + '=' + value);
        }
    }
    return environment;
}

pid_t spawnPrivileged(const std::vector<std::string>& argv, SpawnOptions options) {
    if (argv.empty() || argv.front().empty() || argv.front().front() != '/') {
        return -1;
    }
    options.environment = fixedEnvironment();
    options.searchPath = false;
    options.cleanStart = true;
    return spawn(argv, options);
}

pid_t spawn(const std::vector<std::string>& argv, const SpawnOptions& options) {
    if (argv.empty()) {
        return -1;
    }
    std::vector<char*> arguments = pointersTo(argv);
    std::vector<char*> variables = pointersTo(options.environment);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (const auto& [from, to] : options.descriptors) {
        // dup2 leaves close-on-exec off on the new descriptor, so one opened with O_CLOEXEC still
        // reaches the child under its new number. A later pair sees what an earlier one has
        // replaced.
        posix_spawn_file_actions_adddup2(&actions, from, to);
    }
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    short flags = POSIX_SPAWN_SETSIGDEF;
    if (options.cleanStart) {
        // Widens the set from SIGPIPE alone to all signals. The mask is emptied as well, because a
        // blocked signal stays blocked across exec.
        sigfillset(&defaults);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attributes, &none);
        flags |= POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSID;
    }
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // A session's leader leads its process group already.
    if (options.ownProcessGroup && !options.cleanStart) {
        flags |= POSIX_SPAWN_SETPGROUP;
        posix_spawnattr_setpgroup(&attributes, 0);
    }
    posix_spawnattr_setflags(&attributes, flags);
    // An empty list stands for this process's environment, so spawn cannot start a child with none
    // at all; the list from fixedEnvironment holds at least PATH.
    char** environment = options.environment.empty() ? environ : variables.data();
    pid_t child = -1;
    const int error = options.searchPath
                          ? ::posix_spawnp(&child, arguments[0], &actions, &attributes,
                                           arguments.data(), environment)
                          : ::posix_spawn(&child, arguments[0], &actions, &attributes,
                                          arguments.data(), environment);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? child : -1;
}

bool Ending::exited() const {
    return WIFEXITED(status);
}

int Ending::exitStatus() const {
    // WEXITSTATUS has a meaning only after a normal exit. A child killed by a signal gives -1,
    // which no real exit status (0 to 255) equals.
    return exited() ? WEXITSTATUS(status) : -1;
}

std::optional<Ending> waitForEnd(pid_t child) {
    Ending ending;
    return waitInto(child, 0, ending) == child ? std::optional<Ending>(ending) : std::nullopt;
}

int waitForExit(pid_t child) {
    const auto ending = waitForEnd(child);
    return ending ? ending->exitStatus() : -1;
}

std::optional<Ending> waitForEndWithin(pid_t child, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        Ending ending;
        const pid_t result = waitInto(child, WNOHANG, ending);
        // With WNOHANG, wait4 gives 0 while the child still runs, its id once it is reaped and -1
        // on an error, so any result but 0 ends the loop.
        if (result != 0) {
            return result == child ? std::optional<Ending>(ending) : std::nullopt;
        }
        if (std::chrono::steady_clock::now() >= end) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(pause);
        // The pauses run 1, 2, 4, 8, 16, 32 and then 50 ms, so a quick child is noticed soon and a
        // slow one costs few wakeups. The last pause is not cut short, so the wait can outlast the
        // limit by about one pause.
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
}

} // namespace posix
