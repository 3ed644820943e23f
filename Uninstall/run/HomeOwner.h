#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace HomeOwner {

// Whose identity the per-user steps of a run take, decided once per run.
struct Identity {
    std::optional<uid_t> user; // none: the home folder is not taken
    std::string refusal;       // why not, in one line
};

// For root: the owner of the home folder when HOME is that user's own folder
// (see posix::ownerOfOwnFolder) and that user is root or the calling user:
// SUDO_UID where sudo set it, otherwise the user whose home it is. Root with
// another user's HOME (sudo -E, su -m) so acts only for the calling user, and
// a HOME that leads elsewhere (a link to someone else's home) or cannot be
// looked at is not taken. For anyone else: this process's own user.
Identity identityOfHome();

// Long enough for the owner's steps (a folder of entries and one file); a
// child past it counts as stuck, since its user may have stopped it (SIGSTOP).
inline constexpr std::chrono::seconds kPatience{5};

// Runs the per-user step `work`, whose answer says whether something it was
// to remove is left, with the identity `identity` names when this process is
// root and that is another user (as after `sudo -E` or `su -m`), so that the kernel holds every
// read and change to what that user may do, whatever the user placed in the home or named in the
// environment; otherwise runs it here. The identity is taken in a child process, which does nothing
// at all when it cannot drop every right of root, and reports the answer over a pipe. The child is
// forked from a process that may have threads (the run goes on a thread of its own beside the
// toolkit's) and does not exec, so `work` must take no lock that another thread may have held at
// the fork: system calls, the environment and memory allocation are fine (the
// GNU C library keeps its allocator usable in the child of a fork, so strings,
// vectors and folder listings are too); standard I/O streams, the user
// database and the toolkit are not. Parsing an entry takes GLib's locks for a
// moment; should one have been held at the fork, the child hangs and counts
// as not answering. Returns the answer; none when no answer came within
// `patience` (the child is then killed), the child could not drop root's
// rights, or `identity` takes no home.
std::optional<bool> run(const Identity& identity, const std::function<bool()>& work,
                        std::chrono::milliseconds patience = kPatience);

} // namespace HomeOwner
