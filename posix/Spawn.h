#pragma once

// Starting a program with an argument vector, without a shell, and waiting
// for its end with EINTR handled.

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace posix {

struct SpawnOptions {
    // Pairs (this process's descriptor, the child's descriptor) that the
    // child receives, in order: {fd, STDOUT_FILENO} makes fd its standard output.
    std::vector<std::pair<int, int>> descriptors;
    // "NAME=value" strings; empty: this process's environment.
    std::vector<std::string> environment;
    // Looks argv[0] up in PATH when it holds no slash; otherwise argv[0] is
    // the program's path as it stands.
    bool searchPath = false;
    // The child leads a process group of its own, so that the group can be
    // signalled with everything the child starts.
    bool ownProcessGroup = false;
    // The child starts with every signal at its default action, an empty
    // signal mask and a session of its own, without a controlling terminal
    // (and so in a process group of its own), whatever this process has.
    bool cleanStart = false;
};

// Starts argv[0] with `argv`. SIGPIPE is back at its default in the child,
// since an ignored signal would stay ignored across exec. The child's id, or -1.
pid_t spawn(const std::vector<std::string>& argv, const SpawnOptions& options = {});

// The environment of every program started with privileges: PATH of the
// system's own folders and the locale variables whose values are plain locale
// names, nothing else, so that no caller's variable (DPKG_ADMINDIR, DPKG_ROOT,
// LD_*, a PATH of their own, a locale that is a path) can redirect the program.
std::vector<std::string> fixedEnvironment();

// spawn for a program that runs with privileges (as root, or on root's behalf):
// argv[0] must be an absolute path, and the program gets fixedEnvironment()
// and a clean start (no terminal or job of the caller's: a ctrl-z typed
// there stops no dpkg of root's) whatever `options` say.
pid_t spawnPrivileged(const std::vector<std::string>& argv, SpawnOptions options = {});

// A child's end as wait reports it.
struct Ending {
    int status = 0; // the raw wait status
    rusage usage{}; // the child's resources, from wait4

    bool exited() const;
    // The exit status, or -1 when the child did not exit normally.
    int exitStatus() const;
};

// Waits for the child's end; none when there is no such child.
std::optional<Ending> waitForEnd(pid_t child);

// Waits for the child's end; its exit status, or -1 when it did not exit normally.
int waitForExit(pid_t child);

// As waitForEnd, but gives up after `limit`, leaving the child unreaped: none
// then, as when there is no such child. A limit of 0 looks once.
std::optional<Ending> waitForEndWithin(pid_t child, std::chrono::milliseconds limit);

} // namespace posix
