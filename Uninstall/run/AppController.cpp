#include "Uninstall/run/AppController.h"

#include "Uninstall/run/HomeOwner.h"
#include "Uninstall/run/UserFiles.h"
#include "driver/DriverPackage.h"
#include "driver/DriverPaths.h"
#include "driver/DriverProcesses.h"
#include "driver/InstallFolder.h"
#include "driver/PackageLock.h"
#include "posix/Journal.h"
#include "posix/Mounts.h"
#include "posix/Spawn.h"
#include "privilege/Rights.h"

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
bool removeUserLoginItems(Changes changes) {
    const auto list = LSSharedFileListCreate(kLSSharedFileListSessionLoginItems);
    if (changes == Changes::Make) {
        for (const auto& item : userLoginItems(list)) {
            LSSharedFileListItemRemove(list, item);
        }
    }
    OSStatus status = noErr;
    return !userLoginItems(list, &status).empty() || status != noErr;
}

// The drivers of a run that believes the install folder: told by the
// bundle as it is at the run's start, before anything is removed, stopped at
// once, and looked at again at the end. A preview stops nothing: it looks,
// and notes what would keep the stopping from ending them all.
class RunDrivers {
public:
    RunDrivers(int pid, AuthorizationRef authorization, Changes changes)
        : m_sight(pid), m_drivers(m_sight, authorization), m_changes(changes),
          m_stopped(changes == Changes::Make ? m_drivers.stop(DriverProcesses::kPatience)
                                             : DriverProcesses::Stopped{}) {}

    // Whether the stopping could not tell which processes are drivers.
    bool unknown() const { return m_changes == Changes::Make && m_stopped.unknown; }

    // The drivers that the run stopped and, from the last look after every
    // change, those that still run or may run: no driver can start from a
    // removed file any more, and one started before its removal still runs
    // it. A driver signalled earlier that runs at the last look is named
    // there, not among the stopped ones. For a preview, what it would meet.
    void tellLastLook(UninstallOutcome* outcome) const {
        if (m_changes == Changes::None) {
            tellPreview(outcome);
            return;
        }
        auto last = m_drivers.look();
        std::set_difference(m_stopped.ended.begin(), m_stopped.ended.end(), last.running.begin(),
                            last.running.end(), std::back_inserter(outcome->stoppedDrivers));
        outcome->runningDrivers = std::move(last.running);
        outcome->uncheckedDrivers = std::move(last.unchecked);
        outcome->hiddenDriversPossible = last.othersHidden;
        outcome->driversUnknown = last.unknown;
    }

private:
    // Every driver would be stopped; what would keep one from ending, or the
    // stopping from seeing them all, blocks.
    void tellPreview(UninstallOutcome* outcome) const {
        auto found = DriverProcesses::preview(m_sight);
        outcome->runningDrivers = std::move(found.seen.running);
        for (auto& driver : found.unstoppable) {
            outcome->blockers.push_back(
                {Blocker::What::Driver, {}, driver.pid, std::move(driver.reason)});
        }
        for (const int unchecked : found.seen.unchecked) {
            outcome->blockers.push_back({Blocker::What::PossibleDriver, {}, unchecked, {}});
        }
        if (found.seen.othersHidden) {
            outcome->blockers.push_back({Blocker::What::HiddenDrivers, {}, 0, {}});
        }
        if (found.seen.unknown) {
            outcome->blockers.push_back(
                {Blocker::What::UnknownDrivers, DriverPaths::kDriverBundle, 0, kDriversUnknown});
        }
    }

    static constexpr const char* kDriversUnknown =
        "which processes are drivers could not be told: the driver's files or the list of "
        "processes could not be read whole";

    const DriverProcesses::Sight m_sight;
    const DriverProcesses::Drivers m_drivers;
    const Changes m_changes;
    const DriverProcesses::Stopped m_stopped;
};

// The files put outside the install folder that are still there.
std::vector<std::string> filesLeftOutside() {
    std::vector<std::string> left;
    for (const auto& file : DriverPaths::kFilesOutsideTheFolder) {
        if (UserFiles::exists(file.path)) {
            left.emplace_back(file.path);
        }
    }
    return left;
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

// The install folder will not be removed, for `reason`: recorded, or for a
// preview noted as a blocker.
void noteFolderRefused(const std::string& reason, UninstallOutcome* outcome) {
    if (outcome->dryRun) {
        outcome->blockers.push_back(
            {Blocker::What::InstallFolder, DriverPaths::kInstallFolder, 0, reason});
    } else {
        recordFolder("refused", reason);
    }
}

// The same, said on standard error too.
void refuseFolder(const std::string& reason, UninstallOutcome* outcome) {
    if (!outcome->dryRun) {
        std::fprintf(stderr, "Uninstall: %s\n", reason.c_str());
    }
    noteFolderRefused(reason, outcome);
}

// Whether dpkg can purge the package now: root waits a while for another
// package manager to finish, as apt waits for it, and otherwise says why not.
// Only root may look at dpkg's locks; anyone else's purge goes through the
// helper, which waits in the same way.
bool packageManagerReady() {
    if (::geteuid() != 0) {
        return true;
    }
    const auto held = PackageLock::waitUntilFree(PackageLock::kPatience);
    if (held) {
        const std::string reason = held->lock + " is still " + held->why + ": dpkg cannot purge " +
                                   DriverPaths::kPackageName + ", so nothing was changed";
        std::fprintf(stderr, "Uninstall: %s\n", reason.c_str());
        recordFolder("refused", reason);
    }
    return !held;
}

// For a preview: who holds dpkg's lock, which a run would wait for.
void notePackageLock(UninstallOutcome* outcome) {
    if (::geteuid() != 0) {
        return;
    }
    if (const auto held = PackageLock::held()) {
        outcome->blockers.push_back({Blocker::What::PackageLock, held->lock, held->pid,
                                     held->why + "; the removal would wait for it, at most " +
                                         std::to_string(PackageLock::kPatience.count()) + " s"});
    }
}

// Removes the install folder: dpkg's purge for the Debian package's, rm for
// any other. Notes in the outcome what the folder itself held that kept it;
// a removal that needed rights and had none is the outcome's to tell.
void removeInstallFolder(AuthorizationRef authorization, posix::Answer dpkgOwns, Changes changes,
                         UninstallOutcome* outcome) {
    // What is mounted inside the folder is not the package's to delete, and
    // rm cannot tell a bind mount of the same file system from the folder's own.
    if (const auto blocked = posix::mountsBlockingRemoval(DriverPaths::kInstallFolder)) {
        refuseFolder(*blocked, outcome);
        outcome->installFolderHindrance = Hindrance::MountInside;
        return;
    }
    if (dpkgOwns == posix::Answer::Unknown) {
        // The reason is said; the kind's own words tell what to do.
        refuseFolder(std::string("not removing ") + DriverPaths::kInstallFolder + ": " +
                         DriverPackage::unknownOwner(),
                     outcome);
        return;
    }
    if (changes == Changes::None) {
        return;
    }
    pid_t child = -1;
    bool started = false;
    if (dpkgOwns == posix::Answer::Yes) {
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

UninstallOutcome AppController::UninstallProgress(int pid, Changes changes) {
    // Root leaves an install folder that it may not believe as it is (see
    // InstallFolder.h); the run's first step has said why.
    const auto distrust = InstallFolder::distrustOfWhatIsThere();
    const Facts facts{distrust, distrust ? posix::Answer::No : DriverPackage::ownsInstall()};
    UninstallOutcome outcome;
    outcome.dryRun = changes == Changes::None;
    if (facts.dpkgOwns == posix::Answer::Yes && changes == Changes::None) {
        notePackageLock(&outcome);
    } else if (facts.dpkgOwns == posix::Answer::Yes && !packageManagerReady()) {
        // A purge that dpkg cannot make now would leave the package half
        // taken away: the run changes nothing, and tells what is there.
        takeCareOfEverything(pid, facts, Changes::None, &outcome);
        return outcome;
    }
    takeCareOfEverything(pid, facts, changes, &outcome);
    return outcome;
}

void AppController::takeCareOfEverything(int pid, const Facts& facts, Changes changes,
                                         UninstallOutcome* outcome) const {
    // Other users' drivers are stopped through the same privileged session
    // as the removals, so the run asks at most one question; a preview asks none.
    AuthorizationRef authorization =
        changes == Changes::Make ? authorizeLoginItemChanges() : nullptr;
    std::optional<RunDrivers> drivers;
    if (facts.distrust) {
        noteFolderRefused("running as root, the install folder is not trusted: " + *facts.distrust,
                          outcome);
        outcome->installFolderHindrance = Hindrance::UntrustedFolder;
    } else {
        drivers.emplace(pid, authorization, changes);
    }
    const auto home = HomeOwner::identityOfHome();
    if (!home.user) {
        std::fprintf(stderr, "Uninstall: %s; the user's login item and preferences file are left\n",
                     home.refusal.c_str());
    }
    // A step that gave no answer may have left anything.
    outcome->userLoginItemLeft =
        HomeOwner::run(home, [&] { return removeUserLoginItems(changes); }).value_or(true);

    // The Debian package's all-users item is dpkg's: its purge removes it
    // with the package, and a purge that fails leaves them together; so does
    // an install that may be dpkg's.
    if (facts.dpkgOwns == posix::Answer::No) {
        removeGlobalLoginItems(authorization, changes);
    }

    const std::string preferences = UserFiles::expandTilde(DriverPaths::kPreferencesFile);
    if (drivers && drivers->unknown()) {
        // A driver of a file that was not read would run on unseen, and no
        // later run could tell a script's interpreter once the folder is gone.
        refuseFolder("the install folder is left: which processes are drivers could not be "
                     "told: the driver's files or the list of processes could not be read whole",
                     outcome);
    } else if (drivers) {
        removeInstallFolder(authorization, facts.dpkgOwns, changes, outcome);
    }
    outcome->preferencesFileLeft = HomeOwner::run(home, [&] {
                                       return changes == Changes::Make
                                                  ? !UserFiles::removeItem(preferences)
                                                  : UserFiles::exists(preferences);
                                   }).value_or(true);

    // The last look, after the last change.
    if (drivers) {
        drivers->tellLastLook(outcome);
    }
    outcome->withoutRights = changes == Changes::Make && endsWithoutRights(authorization);
    AuthorizationFree(authorization);
    outcome->installFolderLeft = UserFiles::exists(DriverPaths::kInstallFolder);
    outcome->filesLeftOutside = filesLeftOutside();
    outcome->globalLoginItemsLeft = globalLoginItemsLeft();
}

void AppController::removeGlobalLoginItems(AuthorizationRef authorization, Changes changes) const {
    if (changes == Changes::None) {
        return;
    }
    auto globalItems = openGlobalLoginItems(authorization);
    if (loginItemExistsWithLoginItemReference(globalItems, DriverPaths::kDriverBundle)) {
        disableLoginItemWithLoginItemsReference(globalItems, DriverPaths::kDriverBundle);
    }
}

bool AppController::globalLoginItemsLeft() const {
    return itemsLeft(LSSharedFileListCreate(kLSSharedFileListGlobalLoginItems),
                     DriverPaths::kDriverBundle);
}

UninstallOutcome AppController::stopDriversAndSystemItems(int pid, bool keepItems,
                                                          Changes changes) {
    AuthorizationRef authorization =
        changes == Changes::Make ? authorizeLoginItemChanges() : nullptr;
    UninstallOutcome outcome;
    outcome.systemOnly = true;
    outcome.driversOnly = keepItems;
    outcome.dryRun = changes == Changes::None;
    std::optional<RunDrivers> drivers;
    if (!InstallFolder::distrustOfWhatIsThere()) {
        drivers.emplace(pid, authorization, changes);
    }
    if (!keepItems) {
        removeGlobalLoginItems(authorization, changes);
    }
    if (drivers) {
        drivers->tellLastLook(&outcome);
    }
    outcome.withoutRights = changes == Changes::Make && endsWithoutRights(authorization);
    AuthorizationFree(authorization);
    if (!keepItems) {
        outcome.globalLoginItemsLeft = globalLoginItemsLeft();
    }
    return outcome;
}
