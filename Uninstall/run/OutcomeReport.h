#pragma once

#include "Uninstall/run/UninstallOutcome.h"

#include <string>
#include <vector>

// An uninstall run's outcome for the machine's readers: the journal's summary
// entry and the JSON object of --json, both in stable English words, whatever
// the language of the texts for the user.

// The kinds of things a run takes care of, as the JSON object and the journal
// name them.
namespace OutcomeKind {
inline constexpr const char* kDriver = "driver";
inline constexpr const char* kPossibleDriver = "possible-driver";
inline constexpr const char* kHiddenDrivers = "hidden-drivers";
inline constexpr const char* kAllUsersLoginItems = "all-users-login-items";
inline constexpr const char* kInstallFolder = "install-folder";
inline constexpr const char* kUserLoginItem = "user-login-item";
inline constexpr const char* kPreferencesFile = "preferences-file";
// dpkg's lock, which another package manager holds (a preview's finding).
inline constexpr const char* kPackageLock = "package-lock";
// Which processes are drivers could not be told: drivers may run unseen.
inline constexpr const char* kUnknownDrivers = "unknown-drivers";
// The files put outside the install folder.
inline constexpr const char* kCommand = "command";
inline constexpr const char* kManualPage = "manual-page";
inline constexpr const char* kCompletion = "completion";
inline constexpr const char* kMenuEntry = "menu-entry";
inline constexpr const char* kIcon = "icon";
} // namespace OutcomeKind

// One thing that the run took care of, removed (absent at the end) or left.
struct OutcomeItem {
    const char* kind = "";
    std::string path; // a file or folder, where the thing is one
    std::string name; // the user's login item, which is known by its name
    int pid = 0;      // a process, where the thing is one
    bool left = false;
    // What kept the run from removing it, where the run knows.
    Hindrance hindrance = Hindrance::None;
};

// What a preview's blocker keeps, as an item of its kind.
OutcomeItem blockerItem(const Blocker& blocker);

// Everything the run took care of, drivers first; a run for the machine's
// part only (systemOnly) took care of the drivers and the all-users items,
// one for the drivers alone (driversOnly) of the drivers.
std::vector<OutcomeItem> outcomeItems(const UninstallOutcome& outcome);

// The run's summary entry in the journal: its way of confirming ("dialog",
// "terminal", "yes", "system-only", "drivers-only"), its exit status and what
// is left.
void recordOutcome(const UninstallOutcome& outcome, const char* way);

// The outcome as one JSON object on standard output: for a run what it
// removed and what is left, for a preview (dry_run) what a run would remove,
// stop and be kept from.
void writeOutcomeJson(const UninstallOutcome& outcome);
