#pragma once

// Stopping every running driver of this package (see DriverIdentity.h), for
// an uninstall and for anything else that must take the bundle away.

#include "privilege/Rights.h"

#include <chrono>
#include <string>
#include <vector>

namespace DriverProcesses {

// Long enough for a driver to save its state and quit after the interrupt.
inline constexpr std::chrono::seconds kPatience{3};

// What is still there when the stopping is over, each list in ascending order.
struct Stopped {
    std::vector<int> running; // drivers that did not end
    // Drivers that this process signalled and that ended (none when the
    // helper stopped them: it records them in the journal itself).
    std::vector<int> ended;
    // Processes whose program this process may not look at but whose command
    // line names the bundle: drivers that may be running, never signalled.
    std::vector<int> unchecked;
    // /proc hides other users' processes from this process, and no helper
    // looked for their drivers, or /proc could not be listed at all: drivers
    // may run unseen.
    bool othersHidden = false;
};

// A driver that one SIGINT cannot end as it stands, and why.
struct Unstoppable {
    int pid = 0;
    std::string reason;
};

// What stopAll would find now, looked at without signalling anything.
struct Found {
    std::vector<int> drivers;             // every driver: each would be interrupted
    std::vector<Unstoppable> unstoppable; // those of them that cannot end on it
    std::vector<int> unchecked;           // as Stopped::unchecked
    bool othersHidden = false;            // as Stopped::othersHidden
};

// Every driver that this process can see, and process `namedPid` when it is
// one, as stopAll judges them; without a helper, since nothing is changed.
Found lookAll(int namedPid);

// Sends one SIGINT to every driver process, and to process `namedPid` (the
// one the driver's configuration names; 0 for none) when it is a driver,
// waits at most `patience` in all, and looks once more, so that a driver
// started again meanwhile is interrupted too; nothing stronger is ever sent.
// Root stops them directly, and so does a run that can look at every
// process; any other run asks the helper of `rights` to find and stop
// them all (the helper reads the named process from the configuration
// itself), and without it stops only what it can see and signal, and says
// when /proc hides other users' processes from it.
Stopped stopAll(int namedPid, std::chrono::milliseconds patience, privilege::Rights* rights);

// The same with only this process's own sight and signals: what root's run
// and the helper do.
Stopped stopVisible(int namedPid, std::chrono::milliseconds patience);

} // namespace DriverProcesses
