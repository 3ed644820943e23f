#pragma once

#include <functional>

namespace HomeOwner {

// Runs `removal` with the identity of the home folder's owner when this
// process is root and the home belongs to another user (as after `sudo -E` or
// `su -m`), so that the kernel holds it to what that user may change, whatever
// the user placed in the home or named in the environment; otherwise runs it
// here. The identity is taken in a child process, which does nothing at all
// when it cannot drop every right of root. The child is forked from a process
// that may have threads, so `removal` must take no lock that another thread
// may have held at the fork: system calls, the environment and memory
// allocation are fine (the GNU C library keeps its allocator usable in the
// child of a fork, so strings, vectors and folder listings are too); standard
// I/O streams, the user database and the toolkit are not.
void run(const std::function<void()>& removal);

} // namespace HomeOwner
