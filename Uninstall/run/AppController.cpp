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

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <optional>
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

// The drivers of a run that believes the install folder: told by the
// bundle as it is at the run's start, before anything is removed, stopped
// at once, and looked at again at the end.
class RunDrivers {
public:
    RunDrivers(int pid, AuthorizationRef authorization)
        : m_sight(pid), m_drivers(m_sight, authorization),
          m_stopped(m_drivers.stop(DriverProcesses::kPatience)) {}

    // Whether the stopping could not tell which processes are drivers.
    bool unknown() const { return m_stopped.unknown; }

    // The drivers that the run stopped and, from the last look after every
    // change, those that still run or may run: no driver can start from a
    // removed file any more, and one started before its removal still runs
    // it. A driver signalled earlier that runs at the last look is named
    // there, not among the stopped ones.
    void tellLastLook(UninstallOutcome* outcome) const {
        auto last = m_drivers.look();
        std::set_difference(m_stopped.ended.begin(), m_stopped.ended.end(), last.running.begin(),
                            last.running.end(), std::back_inserter(outcome->stoppedDrivers));
        outcome->runningDrivers = std::move(last.running);
        outcome->uncheckedDrivers = std::move(last.unchecked);
        outcome->hiddenDriversPossible = last.othersHidden;
        outcome->driversUnknown = last.unknown;
    }

private:
    const DriverProcesses::Sight m_sight;
    const DriverProcesses::Drivers m_drivers;
    const DriverProcesses::Stopped m_stopped;
};

// The files put outside the install folder that are still there.
std::vector<std::string> filesLeftOutside() {
    std::vector<std::string> left;
    std::copy_if(DriverPaths::kFilesOutsideTheFolder.begin(),
                 DriverPaths::kFilesOutsideTheFolder.end(), std::back_inserter(left),
                 [](const std::string& path) { return UserFiles::exists(path); });
    return left;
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

void removeInstallFolder(AuthorizationRef authorization) {
    // What is mounted inside the folder is not the package's to delete, and
    // rm cannot tell a bind mount of the same file system from the folder's own.
    if (const auto blocked = posix::mountsBlockingRemoval(DriverPaths::kInstallFolder)) {
        std::fprintf(stderr, "Uninstall: %s\n", blocked->c_str());
        recordFolder("refused", *blocked);
        return;
    }
    pid_t child = -1;
    bool started = false;
    if (DriverPackage::ownsInstall()) {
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
    std::optional<RunDrivers> drivers;
    if (distrust) {
        recordFolder("refused", "running as root, the install folder is not trusted: " + *distrust);
    } else {
        drivers.emplace(pid, authorization);
    }
    // A step that gave no answer may have left anything.
    outcome.userLoginItemLeft = HomeOwner::run(removeUserLoginItems).value_or(true);

    removeGlobalLoginItems(authorization);

    const std::string preferences = UserFiles::expandTilde(DriverPaths::kPreferencesFile);
    if (drivers && drivers->unknown()) {
        // A driver of a file that was not read would run on unseen, and no
        // later run could tell a script's interpreter once the folder is gone.
        const char* why = "which processes are drivers could not be told: the driver's files "
                          "or the list of processes could not be read whole";
        std::fprintf(stderr, "Uninstall: the install folder is left: %s\n", why);
        recordFolder("refused", why);
    } else if (drivers) {
        removeInstallFolder(authorization);
    }
    outcome.preferencesFileLeft =
        HomeOwner::run([&] { return !UserFiles::removeItem(preferences); }).value_or(true);

    // The last look, after the last change.
    if (drivers) {
        drivers->tellLastLook(&outcome);
    }
    AuthorizationFree(authorization);
    outcome.installFolderLeft = UserFiles::exists(DriverPaths::kInstallFolder);
    outcome.filesLeftOutside = filesLeftOutside();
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
    std::optional<RunDrivers> drivers;
    if (!InstallFolder::distrustOfWhatIsThere()) {
        drivers.emplace(pid, authorization);
    }
    if (!keepItems) {
        removeGlobalLoginItems(authorization);
    }
    if (drivers) {
        drivers->tellLastLook(&outcome);
    }
    AuthorizationFree(authorization);
    if (!keepItems) {
        outcome.globalLoginItemsLeft = globalLoginItemsLeft();
    }
    return outcome;
}
