#include "AppController.h"

#include "DriverPaths.h"
#include "DriverProcess.h"
#include "UserFiles.h"

#include <sys/wait.h>

namespace {

// The current user's items named for the driver, whatever they start.
std::vector<LSSharedFileListItem> userLoginItems(const LSSharedFileListRef& list) {
    std::vector<LSSharedFileListItem> named;
    for (auto& item : LSSharedFileListCopySnapshot(list)) {
        if (LSSharedFileListItemCopyDisplayName(item) == DriverPaths::kUserLoginItemName) {
            named.push_back(std::move(item));
        }
    }
    return named;
}

void removeUserLoginItems() {
    auto list = LSSharedFileListCreate(kLSSharedFileListSessionLoginItems);
    for (const auto& item : userLoginItems(list)) {
        LSSharedFileListItemRemove(list, item);
    }
}

void removeInstallFolder(AuthorizationRef authorization) {
    const char* const arguments[] = {"-rf", "--one-file-system", DriverPaths::kInstallFolder,
                                     nullptr};
    pid_t child = -1;
    if (AuthorizationExecuteWithPrivileges(authorization, DriverPaths::kRemovalTool, arguments,
                                           &child) == noErr) {
        int status = 0;
        ::waitpid(child, &status, 0);
    }
}

} // namespace

UninstallOutcome AppController::UninstallProgress(int pid) {
    DriverProcess::interruptIfInside(pid, DriverPaths::kInstallFolder);
    removeUserLoginItems();

    AuthorizationRef authorization = AuthorizeLoginItemChanges();
    auto globalItems = OpenGlobalLoginItems(authorization);
    if (loginItemExistsWithLoginItemReference(globalItems, DriverPaths::kDriverBundle)) {
        disableLoginItemWithLoginItemsReference(globalItems, DriverPaths::kDriverBundle);
    }
    globalItems.reset();

    const std::string preferences = UserFiles::expandTilde(DriverPaths::kPreferencesFile);
    removeInstallFolder(authorization);
    AuthorizationFree(authorization);
    UserFiles::removeItem(preferences);

    UninstallOutcome outcome;
    outcome.installFolderLeft = UserFiles::exists(DriverPaths::kInstallFolder);
    outcome.globalLoginItemsLeft = loginItemExistsWithLoginItemReference(
        LSSharedFileListCreate(kLSSharedFileListGlobalLoginItems), DriverPaths::kDriverBundle);
    outcome.userLoginItemLeft =
        !userLoginItems(LSSharedFileListCreate(kLSSharedFileListSessionLoginItems)).empty();
    outcome.preferencesFileLeft = UserFiles::exists(preferences);
    return outcome;
}
