#pragma once

#include <vector>

// What kept a run from removing something, where the run knows it.
enum class Hindrance {
    None,            // nothing more particular than the removal's own failure
    NoRights,        // administrator rights were refused or could not be had
    MountInside,     // something is mounted at or inside the install folder
    UntrustedFolder, // root does not trust the install folder as it is
};

// What an uninstall run left behind, read from the system after every step
// has been attempted.
struct UninstallOutcome {
    bool installFolderLeft = false;
    bool globalLoginItemsLeft = false;
    bool userLoginItemLeft = false;
    bool preferencesFileLeft = false;
    // The machine's part only: the drivers and the all-users login items.
    bool systemOnly = false;
    // Of that, the drivers alone (an upgrade's step): no login item was touched.
    bool driversOnly = false;
    std::vector<int> stoppedDrivers; // drivers this run signalled that ended
    std::vector<int> runningDrivers; // the process ids of the drivers that did not end
    // Processes whose program the run could not look at but whose command line
    // names the driver: drivers that may be running.
    std::vector<int> uncheckedDrivers;
    // Other users' processes were hidden from the run: their drivers may run.
    bool hiddenDriversPossible = false;
    // The run ended without administrator rights (root always has them).
    bool withoutRights = false;
    // What the install folder held that kept it, where a step found it: a
    // mount inside it, or root's distrust of it.
    Hindrance installFolderHindrance = Hindrance::None;

    bool complete() const {
        return !installFolderLeft && !globalLoginItemsLeft && !userLoginItemLeft &&
               !preferencesFileLeft && runningDrivers.empty() && uncheckedDrivers.empty() &&
               !hiddenDriversPossible;
    }
    // The programs' exit status for it: complete, or something is left.
    int exitStatus() const;
};
