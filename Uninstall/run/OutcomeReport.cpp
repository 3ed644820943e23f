#include "Uninstall/run/OutcomeReport.h"

#include "Uninstall/run/UserFiles.h"
#include "driver/DriverPaths.h"
#include "loginitems/SharedFileList.h"
#include "posix/Journal.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>

namespace {

void addDrivers(const UninstallOutcome& outcome, std::vector<OutcomeItem>* items) {
    for (const int pid : outcome.stoppedDrivers) {
        items->push_back({"driver", {}, {}, pid, false});
    }
    for (const int pid : outcome.runningDrivers) {
        items->push_back({"driver", {}, {}, pid, true});
    }
    for (const int pid : outcome.uncheckedDrivers) {
        items->push_back({"possible-driver", {}, {}, pid, true});
    }
    if (outcome.hiddenDriversPossible) {
        items->push_back({"hidden-drivers", {}, {}, 0, true});
    }
    if (outcome.driversUnknown) {
        items->push_back({"unknown-drivers", DriverPaths::kDriverBundle, {}, 0, true});
    }
}

// The command and its manual pages, each removed or left.
void addFilesOutside(const UninstallOutcome& outcome, std::vector<OutcomeItem>* items) {
    for (const auto& path : DriverPaths::kFilesOutsideTheFolder) {
        const auto& left = outcome.filesLeftOutside;
        items->push_back({path == DriverPaths::kCommand ? "command" : "manual-page",
                          path,
                          {},
                          0,
                          std::find(left.begin(), left.end(), path) != left.end()});
    }
}

nlohmann::json toJson(const OutcomeItem& item) {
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
    const std::string which = item.pid != 0 ? std::to_string(item.pid) : item.path + item.name;
    return std::string(item.kind) + (which.empty() ? "" : " " + which);
}

} // namespace

std::vector<OutcomeItem> outcomeItems(const UninstallOutcome& outcome) {
    std::vector<OutcomeItem> items;
    addDrivers(outcome, &items);
    if (outcome.driversOnly) {
        return items;
    }
    items.push_back({"all-users-login-items",
                     loginItemFolder(kLSSharedFileListGlobalLoginItems),
                     {},
                     0,
                     outcome.globalLoginItemsLeft});
    if (outcome.systemOnly) {
        return items;
    }
    items.push_back(
        {"install-folder", DriverPaths::kInstallFolder, {}, 0, outcome.installFolderLeft});
    addFilesOutside(outcome, &items);
    items.push_back(
        {"user-login-item", {}, DriverPaths::kUserLoginItemName, 0, outcome.userLoginItemLeft});
    items.push_back({"preferences-file",
                     UserFiles::expandTilde(DriverPaths::kPreferencesFile),
                     {},
                     0,
                     outcome.preferencesFileLeft});
    return items;
}

void recordOutcome(const UninstallOutcome& outcome, const char* way) {
    std::string left;
    for (const auto& item : outcomeItems(outcome)) {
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

void writeOutcomeJson(const UninstallOutcome& outcome) {
    nlohmann::json removed = nlohmann::json::array();
    nlohmann::json left = nlohmann::json::array();
    for (const auto& item : outcomeItems(outcome)) {
        (item.left ? left : removed).push_back(toJson(item));
    }
    const nlohmann::json json{{"program", "Uninstall"},
                              {"status", outcome.exitStatus()},
                              {"complete", outcome.complete()},
                              {"system_only", outcome.systemOnly},
                              {"drivers_only", outcome.driversOnly},
                              {"removed", removed},
                              {"left", left}};
    std::printf("%s\n", json.dump().c_str());
    std::fflush(stdout);
}
