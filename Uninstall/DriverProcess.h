#pragma once

#include <string>

namespace DriverProcess {

// Sends SIGINT once to process `pid` when its executable lies inside `folder`;
// true when the signal was delivered. Ids of 0 and below are never signalled.
bool interruptIfInside(int pid, const std::string& folder);

} // namespace DriverProcess
