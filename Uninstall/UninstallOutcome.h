#pragma once

// What an uninstall run left behind, read from the system after every step
// has been attempted.
struct UninstallOutcome {
    bool installFolderLeft = false;
    bool globalLoginItemsLeft = false;
    bool userLoginItemLeft = false;
    bool preferencesFileLeft = false;
    int runningDriver = 0; // the driver's process id when it did not end, else 0

    bool complete() const {
        return !installFolderLeft && !globalLoginItemsLeft && !userLoginItemLeft &&
               !preferencesFileLeft && runningDriver == 0;
    }
};
