#pragma once

#include "Uninstall/run/UninstallOutcome.h"
#include "loginitems/LoginItems.h"

// Removes the driver package from this machine and the current user's account.
class AppController : public LoginItems {
public:
    // Attempts every removal step in order, whatever the earlier ones achieved,
    // and reports what is still there afterwards.
    UninstallOutcome UninstallProgress(int pid);

    // The machine's part of the run alone, for the package manager's removal:
    // stops every driver and removes the all-users login items; the files, every
    // user's own items and preferences stay. An upgrade `keepItems`: the new
    // version starts from the same items, an administrator's edits to them
    // included. Reports what of that is left.
    UninstallOutcome stopDriversAndSystemItems(int pid, bool keepItems = false);

private:
    void removeGlobalLoginItems(AuthorizationRef authorization) const;
    bool globalLoginItemsLeft() const;
};
