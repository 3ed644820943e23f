#pragma once

// Stopping every running driver of this package (see DriverIdentity.h), for
// an uninstall and for anything else that must take the bundle away, and the
// last look at which of them still run.

#include "driver/DriverIdentity.h"
#include "privilege/Rights.h"

#include <chrono>
#include <optional>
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
    // line names the bundle, or that a look failed on: drivers that may be
    // running, never signalled.
    std::vector<int> unchecked;
    // /proc hides other users' processes from this process, and no helper
    // looked for their drivers: drivers may run unseen.
    bool othersHidden = false;
    // Which processes are drivers could not be told: the bundle or the list
    // of processes could not be read whole (see BundleFiles::known). Drivers
    // may run unseen, and nothing may be removed by this sight.
    bool unknown = false;
};

// What a run tells drivers by, read once at its start, before anything is
// stopped or removed: the bundle's files by identity and the process that
// the driver's configuration names (0 for none). The last look after the
// removal judges by the same sight, when the files may be gone: a driver
// that still runs one is known by it.
class Sight {
public:
    explicit Sight(int namedPid);

    DriverIdentity::Verdict judge(int pid) const;
    bool bundleKnown() const { return m_bundle.known(); }

private:
    DriverIdentity::BundleFiles m_bundle;
    int m_namedPid;
    // The start time of the named process when it was a driver as the sight
    // was read: an interpreter is known to run a script of the bundle only
    // while the script is there, and stays a driver for as long as it runs.
    std::optional<unsigned long long> m_namedDriverStart;
};

// Sends one SIGINT to every driver process, and to the named one when it is a
// driver, waits at most `patience` in all, and looks once more, so that a
// driver started again meanwhile is interrupted too; nothing stronger is ever
// sent. Only this process's own sight and signals: what root's run and the
// helper do.
Stopped stopVisible(const Sight& sight, std::chrono::milliseconds patience);

// The last look with this process's own sight: every driver that runs, and
// every process that may be one; nothing is signalled.
Stopped lookVisible(const Sight& sight);

// A driver that one SIGINT cannot end as it stands, and why.
struct Unstoppable {
    int pid = 0;
    std::string reason;
};

// What a stopping would meet now, looked at with this process's own sight,
// nothing signalled or recorded: every driver (each would be interrupted),
// every process that may be one, and the drivers that cannot end on the
// interrupt.
struct Found {
    Stopped seen;
    std::vector<Unstoppable> unstoppable;
};

Found preview(const Sight& sight);

// The drivers of one run, stopped and looked at by whoever can see them all:
// this process when it is root or can look at the program of every process,
// else the helper of `rights` (which reads the bundle and the named process
// from the configuration itself), else what this process can see and
// signal, saying when /proc hides other users' processes from it.
class Drivers {
public:
    Drivers(const Sight& sight, privilege::Rights* rights);

    // Stops them as stopVisible does.
    Stopped stop(std::chrono::milliseconds patience) const;
    // The last look, as lookVisible.
    Stopped look() const;

private:
    const Sight& m_sight;
    privilege::Rights* m_rights;
    bool m_throughHelper;
};

} // namespace DriverProcesses
