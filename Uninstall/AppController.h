#pragma once

#include "LoginItems.h"

#include <string>
#include <vector>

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

// Removes the driver package from this machine and the current user's account.
class AppController : public LoginItems {
public:
    // Attempts every removal step in order, whatever the earlier ones achieved,
    // and reports what is still there afterwards.
    UninstallOutcome UninstallProgress(int pid);
};
