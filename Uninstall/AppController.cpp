#include "AppController.h"

#include "DriverPaths.h"
#include "DriverProcesses.h"
#include "HomeOwner.h"
#include "Spawn.h"
#include "UserFiles.h"

#include <algorithm>
#include <chrono>

namespace {

// Long enough for a driver to save its state and quit after the interrupt.
constexpr std::chrono::seconds kDriverPatience{3};

// The current user's items named for the driver, whatever they start.
std::vector<LSSharedFileListItem> userLoginItems(const LSSharedFileListRef& list) {
    std::vector<LSSharedFileListItem> named;
    for (auto& item : LSSharedFileListCopySnapshot(list)) {
        const auto names = LSSharedFileListItemCopyDisplayNames(item);
        if (std::find(names.begin(), names.end(), DriverPaths::kUserLoginItemName) != names.end()) {
            named.push_back(std::move(item));
        }
    }
    return named;
}

// The items are found here and removed as the home's owner; the removal makes
// system calls in the folder held open and allocates, which suits the owner's
// child (see HomeOwner).
void removeUserLoginItems() {
    auto list = LSSharedFileListCreate(kLSSharedFileListSessionLoginItems);
    const auto items = userLoginItems(list);
    HomeOwner::run([&] {
        for (const auto& item : items) {
            LSSharedFileListItemRemove(list, item);
        }
    });
}

void removeInstallFolder(AuthorizationRef authorization) {
    // Other file systems mounted inside the folder are not the package's to delete.
    const char* const arguments[] = {"-rf", "--one-file-system", DriverPaths::kInstallFolder,
                                     nullptr};
    pid_t child = -1;
    if (AuthorizationExecuteWithPrivileges(authorization, DriverPaths::kRemovalTool, arguments,
                                           &child) == noErr) {
        posix::waitForExit(child);
    }
}

} // namespace

UninstallOutcome AppController::UninstallProgress(int pid) {
    // Other users' drivers are stopped through the same privileged session
    // as the removals, so the run asks at most one question.
    AuthorizationRef authorization = AuthorizeLoginItemChanges();
    UninstallOutcome outcome;
    outcome.runningDrivers = DriverProcesses::interruptAll(pid, kDriverPatience, authorization);
    removeUserLoginItems();

    auto globalItems = OpenGlobalLoginItems(authorization);
    if (loginItemExistsWithLoginItemReference(globalItems, DriverPaths::kDriverBundle)) {
        disableLoginItemWithLoginItemsReference(globalItems, DriverPaths::kDriverBundle);
    }
    globalItems.reset();

    const std::string preferences = UserFiles::expandTilde(DriverPaths::kPreferencesFile);
    removeInstallFolder(authorization);
    AuthorizationFree(authorization);
    HomeOwner::run([&] { UserFiles::removeItem(preferences); });

    outcome.installFolderLeft = UserFiles::exists(DriverPaths::kInstallFolder);
    outcome.globalLoginItemsLeft = loginItemExistsWithLoginItemReference(
        LSSharedFileListCreate(kLSSharedFileListGlobalLoginItems), DriverPaths::kDriverBundle);
    outcome.userLoginItemLeft =
        !userLoginItems(LSSharedFileListCreate(kLSSharedFileListSessionLoginItems)).empty();
    outcome.preferencesFileLeft = UserFiles::exists(preferences);
    return outcome;
}
