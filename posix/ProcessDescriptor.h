#pragma once

// Processes held by a process descriptor (pidfd), so that a signal reaches the
// process that was looked at and never one that took over its id, and waiting
// for the end of processes that are not this process's children.

#include "posix/Descriptor.h"

#include <chrono>
#include <vector>

namespace posix {

// A descriptor of process `pid`, or an invalid one when there is no such process.
Descriptor openProcess(int pid);

// Sends `signal` to the process held by `process`; 0, or the errno value
// (ESRCH once it has ended, EPERM when this process may not signal it).
int signalProcess(const Descriptor& process, int signal);

// Waits, all together, until every process held by `processes` has ended or
// `patience` has passed; for each, whether it ended in time.
std::vector<bool> waitForEnds(const std::vector<const Descriptor*>& processes,
                              std::chrono::milliseconds patience);

} // namespace posix
