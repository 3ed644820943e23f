#pragma once

// How every program that runs as root starts: nothing of the state of the
// process that started it reaches what root does. Whoever starts a root
// program (through su and sudo -E, which keep nearly all of it, or pkexec,
// which passes part of it on) can leave signals ignored or blocked (with
// SIGCHLD ignored every wait for a child fails), limits of their own (an
// RLIMIT_FSIZE that kills dpkg part-way), their umask, their terminal and job
// (their ctrl-z would stop root) and variables that libraries act on
// (GTK_MODULES, G_DEBUG, LOCPATH). Root's shell scripts carry the same start
// in the same words: root_start in packaging/root-trust.sh, beside the rule of
// what root may trust (posix/RootTrust.h).

#include <sys/resource.h>

#include <string>
#include <vector>

namespace posix {

// One of root's limits.
struct RootLimit {
    int resource;
    rlim_t soft;
    rlim_t hard;
};

// The limits that root's programs start with: the kernel's own for the first
// process of the machine, before anything lowered them, and no limit where
// the kernel computes one from the machine's memory (processes, pending
// signals).
const std::vector<RootLimit>& rootLimits();

struct RootStartOptions {
    // Variables of the caller that the program keeps in its own environment,
    // as they stand, to judge them itself (the home folder, say); no program
    // it starts gets them (see fixedEnvironment).
    std::vector<std::string> kept;
    // Whether the process leaves the caller's session and job for a session
    // of its own, without a controlling terminal: for a server such as the
    // login-item helper, which no ctrl-z or hang-up of the caller's may stop.
    bool ownSession = false;
};

// Sets every signal to its default action, empties the signal mask, sets
// rootLimits() (as close as the system allows where it allows no more) and
// the umask 022, and replaces the environment with fixedEnvironment() and the
// kept variables; with ownSession, calls setsid. For the start of main,
// before any thread exists. False when the process could not have a session
// of its own (it leads a process group already); everything else is done.
bool startAsRoot(const RootStartOptions& options = {});

} // namespace posix
