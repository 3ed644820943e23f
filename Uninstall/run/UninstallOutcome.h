#pragma once

#include <string>
#include <vector>

// What an uninstall run left behind, read from the system after every step
// has been attempted.
struct UninstallOutcome {
    bool installFolderLeft = false;
    // The files put outside the install folder (the command and its manual
    // pages) that are still there.
    std::vector<std::string> filesLeftOutside;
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
    // Which processes are drivers could not be told (the bundle or the list
    // of processes could not be read whole): drivers may run unseen.
    bool driversUnknown = false;

    bool complete() const {
        return !installFolderLeft && filesLeftOutside.empty() && !globalLoginItemsLeft &&
               !userLoginItemLeft && !preferencesFileLeft && runningDrivers.empty() &&
               uncheckedDrivers.empty() && !hiddenDriversPossible && !driversUnknown;
    }
    // The programs' exit status for it: complete, or something is left.
    int exitStatus() const;
};
