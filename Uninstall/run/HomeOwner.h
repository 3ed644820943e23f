#pragma once

#include <chrono>
#include <functional>
#include <optional>

namespace HomeOwner {

// Long enough for the owner's steps (a folder of entries and one file); a
// child past it counts as stuck, since its user may have stopped it (SIGSTOP).
inline constexpr std::chrono::seconds kPatience{5};

// Runs the per-user step `work`, whose answer says whether something it was
// to remove is left, with the identity of the home folder's owner when this
// process is root and the home belongs to another user (as after `sudo -E` or
// `su -m`), so that the kernel holds every read and change to what that user
// may do, whatever the user placed in the home or named in the environment;
// otherwise runs it here. The identity is taken in a child process, which
// does nothing at all when it cannot drop every right of root, and reports
// the answer over a pipe. The child is forked from a process that may have
// threads (the run goes on a thread of its own beside the toolkit's) and does
// not exec, so `work` must take no lock that another thread may have held at
// the fork: system calls, the environment and memory allocation are fine (the
// GNU C library keeps its allocator usable in the child of a fork, so strings,
// vectors and folder listings are too); standard I/O streams, the user
// database and the toolkit are not. Parsing an entry takes GLib's locks for a
// moment; should one have been held at the fork, the child hangs and counts
// as not answering. Returns the answer; none when no answer came within
// `patience` (the child is then killed) or the child could not drop root's rights.
std::optional<bool> run(const std::function<bool()>& work,
                        std::chrono::milliseconds patience = kPatience);

} // namespace HomeOwner
