#pragma once

#include "LoginItems.h"
#include "UninstallOutcome.h"

// Removes the driver package from this machine and the current user's account.
class AppController : public LoginItems {
public:
    // Attempts every removal step in order, whatever the earlier ones achieved,
    // and reports what is still there afterwards.
    UninstallOutcome UninstallProgress(int pid);
};
