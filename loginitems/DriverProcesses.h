#pragma once

// Stopping every running driver of this package (see DriverIdentity.h), for
// an uninstall and for anything else that must take the bundle away.

#include "Platform.h"

#include <chrono>
#include <vector>

namespace DriverProcesses {

// Sends one SIGINT to every driver process, and to process `namedPid` (the
// one the driver's configuration names; 0 for none) when it is a driver,
// then waits at most `patience` for all of them together; nothing stronger is
// ever sent. This user's drivers, and every driver when this process is root,
// are signalled directly; another user's through the privileged session of
// `authorization`, whose helper checks the process again and pins it before
// it signals. The ids of the drivers still running when the time is up, in
// ascending order.
std::vector<int> interruptAll(int namedPid, std::chrono::milliseconds patience,
                              AuthorizationRef authorization);

} // namespace DriverProcesses
