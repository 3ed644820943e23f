#pragma once

#include <string>
#include <vector>

// What kept a run from removing something, where the run knows it.
enum class Hindrance {
    None,            // nothing more particular than the removal's own failure
    NoRights,        // administrator rights were refused or could not be had
    MountInside,     // something is mounted at or inside the install folder
    UntrustedFolder, // root does not trust the install folder as it is
};

// Whether a run changes anything. A preview (--dry-run) is the same run with
// the same looks, changing nothing, so that what it reports is what a run
// would meet now.
enum class Changes { Make, None };

// What a preview found that would keep a run from taking care of something,
// and why.
struct Blocker {
    enum class What {
        Driver,         // a driver that cannot end on the interrupt (pid)
        PossibleDriver, // a process that may be a driver and cannot be looked at (pid)
        HiddenDrivers,  // other users' processes are hidden: their drivers may run
        UnknownDrivers, // which processes are drivers could not be told
        InstallFolder,  // the folder would not be removed (path)
        PackageLock,    // dpkg could not purge the package now (path: the lock; pid: its holder)
    };
    What what = What::Driver;
    std::string path;
    int pid = 0;
    std::string reason;
};

// What an uninstall run left behind, read from the system after every step
// has been attempted. After a preview nothing was changed: what is left is
// what a run would take care of, and the blockers what would keep it from it.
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
    bool dryRun = false;             // a preview: nothing was changed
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
    // The run ended without administrator rights (root always has them).
    bool withoutRights = false;
    // What the install folder held that kept it, where a step found it: a
    // mount inside it, or root's distrust of it.
    Hindrance installFolderHindrance = Hindrance::None;
    std::vector<Blocker> blockers; // a preview's findings

    bool complete() const {
        return !installFolderLeft && filesLeftOutside.empty() && !globalLoginItemsLeft &&
               !userLoginItemLeft && !preferencesFileLeft && runningDrivers.empty() &&
               uncheckedDrivers.empty() && !hiddenDriversPossible && !driversUnknown;
    }
    // The programs' exit status for it: complete, or something is left; for a
    // preview, whether nothing would keep a run from being complete.
    int exitStatus() const;
};
