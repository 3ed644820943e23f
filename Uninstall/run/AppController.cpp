#include "Uninstall/run/AppController.h"

#include "Uninstall/run/HomeOwner.h"
#include "Uninstall/run/UserFiles.h"
#include "driver/DriverPackage.h"
#include "driver/DriverPaths.h"
#include "driver/DriverProcesses.h"
#include "driver/InstallFolder.h"
#include "posix/Journal.h"
#include "posix/Mounts.h"
#include "posix/Spawn.h"
#include "privilege/Rights.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace {

// The current user's items named for the driver, whatever they start, with
// the snapshot's status in `status`.
std::vector<LSSharedFileListItem> userLoginItems(const LSSharedFileListRef& list,
                                                 OSStatus* status = nullptr) {
    std::vector<LSSharedFileListItem> named;
    for (auto& item : LSSharedFileListCopySnapshot(list, status)) {
        const auto names = itemDisplayNames(item);
        if (std::find(names.begin(), names.end(), DriverPaths::kUserLoginItemName) != names.end()) {
            named.push_back(std::move(item));
        }
    }
    return named;
}

// True when an item of the list may still belong to `path`: one does, or the
// list could not be read whole.
bool itemsLeft(const LSSharedFileListRef& list, const std::string& path) {
    OSStatus status = noErr;
    const auto items = LSSharedFileListCopySnapshot(list, &status);
    return status != noErr || std::any_of(items.begin(), items.end(), [&](const auto& item) {
               return loginItemBelongsTo(item, path);
           });
}

// A per-user step (see HomeOwner): the list reads its folder and entries and
// removes the items through one descriptor of that folder, so that nothing
// can redirect the removal between the reading and the removing. True when
// one may be left.
bool removeUserLoginItems() {
    const auto list = LSSharedFileListCreate(kLSSharedFileListSessionLoginItems);
    for (const auto& item : userLoginItems(list)) {
        LSSharedFileListItemRemove(list, item);
    }
    OSStatus status = noErr;
    return !userLoginItems(list, &status).empty() || status != noErr;
}

void stopDrivers(int pid, AuthorizationRef authorization, UninstallOutcome* outcome) {
    auto stopped = DriverProcesses::stopAll(pid, DriverProcesses::kPatience, authorization);
    outcome->stoppedDrivers = std::move(stopped.ended);
    outcome->runningDrivers = std::move(stopped.running);
    outcome->uncheckedDrivers = std::move(stopped.unchecked);
    outcome->hiddenDriversPossible = stopped.othersHidden;
}

// Whether the run ends without administrator rights: refused, withdrawn, or
// not to be had at all.
bool endsWithoutRights(AuthorizationRef authorization) {
    return privilege::routeOf(authorization) == privilege::Route::Denied;
}

// The journal's record of the install folder's removal: done (the folder is
// gone), left, or refused with the reason.
void recordFolder(const char* outcome, const std::string& reason) {
    journal::Entry(std::string("install folder ") + outcome + (reason.empty() ? "" : ": " + reason),
                   std::string(outcome) == "removed" ? journal::Priority::Notice
                                                     : journal::Priority::Warning)
        .field("ACTION", "remove-install-folder")
        .field("OUTCOME", outcome)
        .field("FILE", DriverPaths::kInstallFolder)
        .field("REASON", reason)
        .send();
}

// What kept the removal from starting, of what the folder itself holds; a
// removal that needed rights and had none is the outcome's to tell.
Hindrance removeInstallFolder(AuthorizationRef authorization) {
    // What is mounted inside the folder is not the package's to delete, and
    // rm cannot tell a bind mount of the same file system from the folder's own.
    if (const auto blocked = posix::mountsBlockingRemoval(DriverPaths::kInstallFolder)) {
        std::fprintf(stderr, "Uninstall: %s\n", blocked->c_str());
        recordFolder("refused", *blocked);
        return Hindrance::MountInside;
    }
    const auto packaged = DriverPackage::ownsInstall();
    if (packaged == posix::Answer::Unknown) {
        const std::string why = std::string("not removing ") + DriverPaths::kInstallFolder + ": " +
                                DriverPackage::unknownOwner();
        std::fprintf(stderr, "Uninstall: %s\n", why.c_str());
        recordFolder("refused", why);
        return Hindrance::None; // the reason was said; the kind's own words tell what to do
    }
    pid_t child = -1;
    bool started = false;
    if (packaged == posix::Answer::Yes) {
        started = DriverPackage::startPurge(authorization, &child) == privilege::Status::Done;
    } else {
        const auto arguments = DriverPaths::removalArguments();
        std::vector<const char*> pointers;
        for (const auto& argument : arguments) {
            pointers.push_back(argument.c_str());
        }
        pointers.push_back(nullptr);
        started = AuthorizationExecuteWithPrivileges(authorization, DriverPaths::kRemovalTool,
                                                     pointers.data(), &child) == noErr;
    }
    const int ended = started ? posix::waitForExit(child) : -1;
    const bool gone = !UserFiles::exists(DriverPaths::kInstallFolder);
    recordFolder(gone ? "removed" : "left",
                 !started     ? "administrator rights were refused or could not be asked for"
                 : ended != 0 ? "the removal ended with status " + std::to_string(ended)
                              : std::string());
    return Hindrance::None;
}

} // namespace

UninstallOutcome AppController::UninstallProgress(int pid) {
    // Other users' drivers are stopped through the same privileged session
    // as the removals, so the run asks at most one question.
    AuthorizationRef authorization = authorizeLoginItemChanges();
    UninstallOutcome outcome;
    // Root leaves an install folder that it may not believe as it is (see
    // InstallFolder.h); the run's first step has said why.
    const auto distrust = InstallFolder::distrustOfWhatIsThere();
    const bool believed = !distrust;
    if (distrust) {
        recordFolder("refused", "running as root, the install folder is not trusted: " + *distrust);
        outcome.installFolderHindrance = Hindrance::UntrustedFolder;
    } else {
        stopDrivers(pid, authorization, &outcome);
    }
    const auto home = HomeOwner::identityOfHome();
    if (!home.user) {
        std::fprintf(stderr, "Uninstall: %s; the user's login item and preferences file are left\n",
                     home.refusal.c_str());
    }
    // A step that gave no answer may have left anything.
    outcome.userLoginItemLeft = HomeOwner::run(home, removeUserLoginItems).value_or(true);

    removeGlobalLoginItems(authorization);

    const std::string preferences = UserFiles::expandTilde(DriverPaths::kPreferencesFile);
    if (believed) {
        outcome.installFolderHindrance = removeInstallFolder(authorization);
    }
    outcome.withoutRights = endsWithoutRights(authorization);
    AuthorizationFree(authorization);
    outcome.preferencesFileLeft =
        HomeOwner::run(home, [&] { return !UserFiles::removeItem(preferences); }).value_or(true);

    outcome.installFolderLeft = UserFiles::exists(DriverPaths::kInstallFolder);
    outcome.globalLoginItemsLeft = globalLoginItemsLeft();
    return outcome;
}

void AppController::removeGlobalLoginItems(AuthorizationRef authorization) const {
    auto globalItems = openGlobalLoginItems(authorization);
    if (loginItemExistsWithLoginItemReference(globalItems, DriverPaths::kDriverBundle)) {
        disableLoginItemWithLoginItemsReference(globalItems, DriverPaths::kDriverBundle);
    }
}

bool AppController::globalLoginItemsLeft() const {
    return itemsLeft(LSSharedFileListCreate(kLSSharedFileListGlobalLoginItems),
                     DriverPaths::kDriverBundle);
}

UninstallOutcome AppController::stopDriversAndSystemItems(int pid, bool keepItems) {
    AuthorizationRef authorization = authorizeLoginItemChanges();
    UninstallOutcome outcome;
    outcome.systemOnly = true;
    outcome.driversOnly = keepItems;
    if (!InstallFolder::distrustOfWhatIsThere()) {
        stopDrivers(pid, authorization, &outcome);
    }
    if (!keepItems) {
        removeGlobalLoginItems(authorization);
        outcome.globalLoginItemsLeft = globalLoginItemsLeft();
    }
    outcome.withoutRights = endsWithoutRights(authorization);
    AuthorizationFree(authorization);
    return outcome;
}
