#include "AppController.h"

#include "Descriptor.h"
#include "DriverPaths.h"
#include "DriverProcesses.h"
#include "HomeOwner.h"
#include "Spawn.h"
#include "UserFiles.h"

#include <fcntl.h>
#include <unistd.h>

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

// True when dpkg owns the install folder: the Debian package installed it,
// and only the package manager may take it away, or dpkg would go on
// believing the package installed.
bool installedByPackageManager() {
    const posix::Descriptor nothing(::open("/dev/null", O_RDWR | O_CLOEXEC));
    posix::SpawnOptions options;
    options.descriptors = {{nothing.get(), STDIN_FILENO},
                           {nothing.get(), STDOUT_FILENO},
                           {nothing.get(), STDERR_FILENO}};
    const pid_t query = nothing.valid() ? posix::spawn({DriverPaths::kPackageQueryTool, "--search",
                                                        DriverPaths::kInstallFolder},
                                                       options)
                                        : -1;
    return query > 0 && posix::waitForExit(query) == 0;
}

void removeInstallFolder(AuthorizationRef authorization) {
    pid_t child = -1;
    OSStatus status = noErr;
    if (installedByPackageManager()) {
        status = AuthorizationPurgeDriverPackage(authorization, &child);
    } else {
        // Other file systems mounted inside the folder are not the package's to delete.
        const char* const arguments[] = {"-rf", "--one-file-system", DriverPaths::kInstallFolder,
                                         nullptr};
        status = AuthorizationExecuteWithPrivileges(authorization, DriverPaths::kRemovalTool,
                                                    arguments, &child);
    }
    if (status == noErr) {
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

    removeGlobalLoginItems(authorization);

    const std::string preferences = UserFiles::expandTilde(DriverPaths::kPreferencesFile);
    removeInstallFolder(authorization);
    AuthorizationFree(authorization);
    HomeOwner::run([&] { UserFiles::removeItem(preferences); });

    outcome.installFolderLeft = UserFiles::exists(DriverPaths::kInstallFolder);
    outcome.globalLoginItemsLeft = globalLoginItemsLeft();
    outcome.userLoginItemLeft =
        !userLoginItems(LSSharedFileListCreate(kLSSharedFileListSessionLoginItems)).empty();
    outcome.preferencesFileLeft = UserFiles::exists(preferences);
    return outcome;
}

void AppController::removeGlobalLoginItems(AuthorizationRef authorization) const {
    auto globalItems = OpenGlobalLoginItems(authorization);
    if (loginItemExistsWithLoginItemReference(globalItems, DriverPaths::kDriverBundle)) {
        disableLoginItemWithLoginItemsReference(globalItems, DriverPaths::kDriverBundle);
    }
}

bool AppController::globalLoginItemsLeft() const {
    return loginItemExistsWithLoginItemReference(
        LSSharedFileListCreate(kLSSharedFileListGlobalLoginItems), DriverPaths::kDriverBundle);
}

UninstallOutcome AppController::SystemProgress(int pid) {
    AuthorizationRef authorization = AuthorizeLoginItemChanges();
    UninstallOutcome outcome;
    outcome.runningDrivers = DriverProcesses::interruptAll(pid, kDriverPatience, authorization);
    removeGlobalLoginItems(authorization);
    AuthorizationFree(authorization);

    outcome.globalLoginItemsLeft = globalLoginItemsLeft();
    return outcome;
}
