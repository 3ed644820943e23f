#pragma once

#include <functional>

namespace HomeOwner {

// Runs `removal` with the identity of the home folder's owner when this
// process is root and the home belongs to another user (as after `sudo -E` or
// `su -m`), so that the kernel holds it to what that user may change, whatever
// the user placed in the home or named in the environment; otherwise runs it
// here. The identity is taken in a child process, which does nothing at all
// when it cannot drop every right of root. `removal` must keep to system calls
// and the C library: the child is forked from a process that may have threads.
void run(const std::function<void()>& removal);

} // namespace HomeOwner
