#pragma once

#include <chrono>
#include <string>

namespace DriverProcess {

enum class Stop {
    NotSignalled, // not a process inside the folder, or no longer there
    Ended,        // interrupted, and it ended within the time allowed
    StillRunning, // interrupted, and it was still running when the time was up
};

// Sends SIGINT once to process `pid` when its executable lies inside `folder`,
// then waits at most `patience` for it to end; nothing stronger is ever sent.
// Ids of 0 and below are never signalled.
Stop interruptIfInside(int pid, const std::string& folder, std::chrono::milliseconds patience);

} // namespace DriverProcess
