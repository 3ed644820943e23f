#pragma once

#include "Uninstall/run/UninstallOutcome.h"
#include "loginitems/LoginItems.h"
#include "posix/Answer.h"

#include <optional>
#include <string>

// Removes the driver package from this machine and the current user's account.
class AppController : public LoginItems {
public:
    // Attempts every removal step in order, whatever the earlier ones achieved,
    // and reports what is still there afterwards. With Changes::None each
    // step only looks, and the outcome tells what a run would meet.
    UninstallOutcome UninstallProgress(int pid, Changes changes = Changes::Make);

    // The machine's part of the run alone, for the package manager's removal:
    // stops every driver and removes the all-users login items; the files, every
    // user's own items and preferences stay. An upgrade `keepItems`: the new
    // version starts from the same items, an administrator's edits to them
    // included. Reports what of that is left.
    UninstallOutcome stopDriversAndSystemItems(int pid, bool keepItems = false,
                                               Changes changes = Changes::Make);

private:
    // What the run decides before its first step.
    struct Facts {
        std::optional<std::string> distrust;        // why root may not believe the install folder
        posix::Answer dpkgOwns = posix::Answer::No; // the install is the Debian package's
    };
    void takeCareOfEverything(int pid, const Facts& facts, Changes changes,
                              UninstallOutcome* outcome) const;
    void removeGlobalLoginItems(AuthorizationRef authorization, Changes changes) const;
    bool globalLoginItemsLeft() const;
};
