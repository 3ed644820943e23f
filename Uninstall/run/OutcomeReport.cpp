/*
 * Flattens an UninstallOutcome into a list of items, each marked removed or left, and renders it
 * for two readers: a journal entry with text and fields, and one JSON object on standard output.
 * Both go through outcomeItems, so they work from the same list in the same order. A preview uses
 * that list too, where left means present now, and adds the blockers, which the outcome keeps
 * separately.
 */
#include "Uninstall/run/OutcomeReport.h"

#include "Uninstall/run/UserFiles.h"
#include "cli/CommandLine.h"
#include "driver/DriverPaths.h"
#include "loginitems/SharedFileList.h"
#include "posix/Journal.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace {

// Without administrator rights the run can neither look at nor stop other
// users' processes, nor change what only root may.
Hindrance rightsHindrance(const UninstallOutcome& outcome) {
    return outcome.withoutRights ? Hindrance::NoRights : Hindrance::None;
}

// Only a driver that ended after the run's signal counts as removed. One still running, not
// examinable or possibly hidden counts as left, in line with complete().
void addDrivers(const UninstallOutcome& outcome, std::vector<OutcomeItem>* items) {
    using namespace OutcomeKind;
    for (const int pid : outcome.stoppedDrivers) {
        items->push_back({kDriver, {}, {}, pid, false});
    }
    for (const int pid : outcome.runningDrivers) {
        items->push_back({kDriver, {}, {}, pid, true});
    }
    for (const int pid : outcome.uncheckedDrivers) {
        items->push_back({kPossibleDriver, {}, {}, pid, true, rightsHindrance(outcome)});
    }
    if (outcome.hiddenDriversPossible) {
        items->push_back({kHiddenDrivers, {}, {}, 0, true, rightsHindrance(outcome)});
    }
    // No process can be named here, so the item carries the bundle's path and a pid of 0.
    if (outcome.driversUnknown) {
        items->push_back({kUnknownDrivers, DriverPaths::kDriverBundle, {}, 0, true});
    }
}

const char* kindOf(DriverPaths::OutsideFile::Kind kind) {
    using namespace OutcomeKind;
    using Kind = DriverPaths::OutsideFile::Kind;
    switch (kind) {
    case Kind::Command:
        return kCommand;
    case Kind::ManualPage:
        return kManualPage;
    case Kind::Completion:
        return kCompletion;
    case Kind::MenuEntry:
        return kMenuEntry;
    case Kind::Icon:
        return kIcon;
    }
    // Without a default label, a compiler that warns about unhandled enumerators can point out a
    // newly added kind.
    return "";
}

// The files put outside the install folder, each removed or left.
void addFilesOutside(const UninstallOutcome& outcome, std::vector<OutcomeItem>* items) {
    const auto& left = outcome.filesLeftOutside;
    // Goes through the whole fixed list, so a file that was never there also shows as removed;
    // only a path found in filesLeftOutside is left.
    for (const auto& file : DriverPaths::kFilesOutsideTheFolder) {
        items->push_back({kindOf(file.kind),
                          file.path,
                          {},
                          0,
                          std::find(left.begin(), left.end(), file.path) != left.end()});
    }
}

const char* kindOf(Blocker::What what) {
    using namespace OutcomeKind;
    switch (what) {
    case Blocker::What::Driver:
        return kDriver;
    case Blocker::What::PossibleDriver:
        return kPossibleDriver;
    case Blocker::What::HiddenDrivers:
        return kHiddenDrivers;
    case Blocker::What::UnknownDrivers:
        return kUnknownDrivers;
    case Blocker::What::InstallFolder:
        return kInstallFolder;
    case Blocker::What::PackageLock:
        return kPackageLock;
    }
    return "";
}

nlohmann::json toJson(const OutcomeItem& item) {
    // The double braces matter: a list of string-first pairs becomes an object, here {"kind":
    // "driver"}. Empty or zero members are omitted below, and whether the item is left shows only
    // through the array the caller puts it in.
    nlohmann::json json{{"kind", item.kind}};
    if (!item.path.empty()) {
        json["path"] = item.path;
    }
    if (!item.name.empty()) {
        json["name"] = item.name;
    }
    if (item.pid != 0) {
        json["pid"] = item.pid;
    }
    return json;
}

// "driver 12" or "install-folder /Applications/...": one thing, for a person.
std::string spoken(const OutcomeItem& item) {
    // A pid takes precedence over the path. Joining path and name without a separator relies on
    // outcomeItems filling at most one of them.
    const std::string which = item.pid != 0 ? std::to_string(item.pid) : item.path + item.name;
    return std::string(item.kind) + (which.empty() ? "" : " " + which);
}

} // namespace

OutcomeItem blockerItem(const Blocker& blocker) {
    return {kindOf(blocker.what), blocker.path, {}, blocker.pid, true};
}

std::vector<OutcomeItem> outcomeItems(const UninstallOutcome& outcome) {
    using namespace OutcomeKind;
    std::vector<OutcomeItem> items;
    addDrivers(outcome, &items);
    // Stopping early keeps untouched things out of the report; their flags are still false and
    // would read as removed. This flag is tested before systemOnly, so it wins if both are set.
    if (outcome.driversOnly) {
        return items;
    }
    // The hindrance is filled in whether or not the item is left, so it means something only
    // together with left.
    items.push_back({kAllUsersLoginItems,
                     loginItemFolder(kLSSharedFileListGlobalLoginItems),
                     {},
                     0,
                     outcome.globalLoginItemsLeft,
                     rightsHindrance(outcome)});
    if (outcome.systemOnly) {
        return items;
    }
    // A cause found at the folder itself, such as a mount inside it, outranks the general lack of
    // rights.
    items.push_back({kInstallFolder,
                     DriverPaths::kInstallFolder,
                     {},
                     0,
                     outcome.installFolderLeft,
                     outcome.installFolderHindrance != Hindrance::None
                         ? outcome.installFolderHindrance
                         : rightsHindrance(outcome)});
    addFilesOutside(outcome, &items);
    items.push_back(
        {kUserLoginItem, {}, DriverPaths::kUserLoginItemName, 0, outcome.userLoginItemLeft});
    items.push_back({kPreferencesFile,
                     UserFiles::expandTilde(DriverPaths::kPreferencesFile),
                     {},
                     0,
                     outcome.preferencesFileLeft});
    return items;
}

void recordOutcome(const UninstallOutcome& outcome, const char* way) {
    std::string left;
    for (const auto& item : outcomeItems(outcome)) {
        // Drivers 12 and 15 left give "driver 12, driver 15".
        if (item.left) {
            left += (left.empty() ? "" : ", ") + spoken(item);
        }
    }
    const int status = outcome.exitStatus();
    journal::Entry(outcome.complete() ? "uninstall complete" : "uninstall left " + left,
                   outcome.complete() ? journal::Priority::Notice : journal::Priority::Warning)
        .field("ACTION", "uninstall")
        .field("OUTCOME", outcome.complete() ? "complete" : "incomplete")
        .field("WAY", way)
        .field("STATUS", status)
        .field("LEFT", left)
        .send();
}

namespace {

// A preview's findings: what a run would remove and stop (what is there),
// and what would keep it from that, with the reason.
nlohmann::json previewJson(const UninstallOutcome& outcome) {
    // Created as arrays explicitly, since a default json value is null and an empty list would be
    // written as null instead of [].
    nlohmann::json remove = nlohmann::json::array();
    nlohmann::json stop = nlohmann::json::array();
    for (const auto& item : outcomeItems(outcome)) {
        if (item.left) {
            (item.pid != 0 ? stop : remove).push_back(toJson(item));
        }
    }
    nlohmann::json block = nlohmann::json::array();
    // Blockers are independent of the items above, so the install folder can appear both in
    // would_remove and in would_block.
    for (const auto& blocker : outcome.blockers) {
        auto json = toJson(blockerItem(blocker));
        if (!blocker.reason.empty()) {
            json["reason"] = blocker.reason;
        }
        block.push_back(std::move(json));
    }
    return {{"would_remove", remove}, {"would_stop", stop}, {"would_block", block}};
}

} // namespace

void writeOutcomeJson(const UninstallOutcome& outcome) {
    nlohmann::json json{{"program", "Uninstall"},
                        {"status", outcome.exitStatus()},
                        {"dry_run", outcome.dryRun},
                        {"system_only", outcome.systemOnly},
                        {"drivers_only", outcome.driversOnly}};
    // The keys differ by mode: complete, removed and left belong to a run, the would_ keys to a
    // preview. A preview's status depends on its blockers alone, so it can report success while
    // would_remove is not empty.
    if (outcome.dryRun) {
        json.update(previewJson(outcome));
    } else {
        nlohmann::json removed = nlohmann::json::array();
        nlohmann::json left = nlohmann::json::array();
        for (const auto& item : outcomeItems(outcome)) {
            (item.left ? left : removed).push_back(toJson(item));
        }
        json.update({{"complete", outcome.complete()}, {"removed", removed}, {"left", left}});
    }
    CommandLine::writeJsonLine(json);
}
