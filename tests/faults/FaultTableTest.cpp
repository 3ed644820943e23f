// Runs of the package's operations with one fault each (a process killed at
// a system call of the run, or one call of a kind failing), and races with
// drivers, judged by what the machine shows at the end and never by what a
// run says of itself: a run that ends with 0 must leave the operation's
// whole result, nothing of anyone else's may change, no program may crash,
// and the same run again without the fault must be truthful too and, where
// nothing stands in its way, complete. See tests/faults/README.md.

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct FaultCase {
    const char* name;
    const char* operation; // see fault-case
    const char* setup;
    const char* fault;
    bool rerunCompletes = true; // else something the setup made stands in the way
    const char* said = "";      // a part of what the faulted run said on standard error
};

void PrintTo(const FaultCase& row, std::ostream* out) {
    *out << row.operation << ' ' << row.setup << ' ' << row.fault;
}

class FaultTableTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultTableTest, EndsTruthfulAndTheRunAgainCompletes) {
    const auto& row = GetParam();
    const testsupport::TempDir kept;
    const auto result = testsupport::run(
        {TEST_RUN_CASE, TEST_BUILD_DIR, row.operation, row.setup, row.fault, kept.path()});
    const auto report = testsupport::parseLines(result.output);
    const auto value = [&](const char* name) {
        const auto found = report.find(name);
        return found == report.end() ? std::string("(none)") : found->second;
    };
    const std::string states = "\nexpected:\n" + testsupport::readFile(kept / "expected") +
                               "\nafter the faulted run:\n" +
                               testsupport::readFile(kept / "state-1") + "\nafter the rerun:\n" +
                               testsupport::readFile(kept / "state-2") + "\nit said:\n" +
                               testsupport::readFile(kept / "faulted.said");
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(value("verdict"), "survived") << value("why") << '\n' << result.output << states;
    EXPECT_EQ(value("crashes"), "");
    EXPECT_EQ(value("foreign"), "kept");
    if (row.rerunCompletes) {
        EXPECT_EQ(value("rerun_complete"), "yes") << result.output << states;
    }
    EXPECT_NE(value("said").find(row.said), std::string::npos) << value("said");
}

// clang-format off
const FaultCase kCases[] = {
    // A listing of the bundle that fails is unknown, never no driver: root's
    // run, the user's own and the helper's (the tree's fifth).
    {"RootsBundleListingFails", "uninstall", "plain", "fail:getdents64:EIO:1"},
    {"RootsBundleListingRefused", "uninstall", "plain", "fail:getdents64:EACCES:1"},
    {"UsersBundleListingFails", "uninstall-user", "plain", "fail:getdents64:EIO:1"},
    {"HelpersBundleListingFails", "uninstall-user", "plain", "fail:getdents64:EIO:5"},
    {"ProcessListingFails", "uninstall", "plain", "fail:getdents64:EIO:3"},
    // A driver that will not stop is named, and so it is by the run again
    // once the install folder is gone (the .run's --uninstall).
    {"ADriverThatWillNotStop", "uninstall", "ignoring-driver", "none", false, "process"},
    {"ADriverThatWillNotStopAsAUser", "uninstall-user", "ignoring-driver", "none", false, "process"},
    // The command and the manual pages are looked at.
    {"ReadOnlyUsr", "uninstall", "readonly-usr", "none", false, "zorvane-vyx-drivers"},
    {"RmKilledAfterTheInstallFolder", "uninstall", "plain", "kill-on:unlinkat:@outside-unlink"},
    // A killed install leaves no copy of the entry.
    {"InstallKilledAtTheLink", "install", "plain", "kill-on:link,linkat:1"},
    {"InstallKilledBeforeTheLink", "install", "plain", "kill-on:fsync:1"},
    // prerm's check killed, or not startable: the removal fails.
    {"PrermsUninstallKilled", "deb-remove", "plain", "kill-on:pidfd_open:1"},
    {"PrermsUninstallNotStartable", "deb-remove", "unstartable", "none", false},
    {"PurgesUninstallKilled", "deb-purge", "plain", "kill-on:pidfd_open:1"},
    // A look at the install folder that fails, or that cannot be made
    // (no fork, no pipe), tells nothing: prerm and postrm stop, never take it
    // for a folder that may not be trusted and go on.
    {"PrermsLookAtTheFolderFails", "deb-remove", "plain", "fail:statx:EIO:1"},
    {"PrermsLookCannotFork", "deb-remove", "plain", "fail:clone:EINTR:3"},
    {"PrermsLookCapturesNothing", "deb-remove", "plain", "fail:dup2:ENOMEM:8"},
    {"PostrmsLookAtTheFolderFails", "deb-purge", "plain", "fail:statx:EIO:6"},
    {"PostrmsMountTableUnread", "deb-purge", "plain", "fail:clone:ENOMEM:15"},
    // A removal whose first deletion fails stays truthful; the all-users item
    // is set aside and kept as a configuration file, never removed by prerm.
    {"RemovalsFirstDeletionFails", "deb-remove", "plain", "fail:unlinkat:EACCES:1"},
    // Concurrent installs make one item.
    {"ConcurrentInstalls", "concurrent-install", "plain", "none"},
    // An upgrade cut between its two renames keeps Config/ for the run again.
    {"UpgradeCutBetweenItsRenames", "run-upgrade", "plain", "fail:renameat2:EIO:2"},
    {"UpgradeKilledBetweenItsRenames", "run-upgrade", "plain", "kill-on:renameat2:2"},
    // The .run's extraction never stays, and a damaged .run says so with 1.
    {"DamagedArchive", "run-install", "damaged", "none", true, "checksums"},
    {"TruncatedRun", "run-install", "truncated", "none", true, "cut short"},
    {"FullRun", "run-install", "full-run", "none", true, "nodiskspace"},
    {"ExtractionRunsOutOfRoom", "run-install", "plain", "fail:write:ENOSPC:200"},
    {"RunKilledWhileExtracting", "run-install", "plain", "kill-on:write:200"},
    {"RunsTreeKilled", "run-install", "plain", "killtree:3000"},
    // Races with drivers.
    {"ADriverStartedAgain", "uninstall", "restarting-driver", "none"},
    {"ADriverStartedAgainDuringAnUpgrade", "run-upgrade", "restarting-driver", "none"},
    // The configuration's driver is a script without #! that bash runs.
    {"ARecordedScriptWithoutInterpreterLine", "uninstall", "script-driver", "none"},
    {"ARecordedScriptThroughTheHelper", "uninstall-user", "script-driver", "none"},
    // Only an entry that a login would start the driver from is its item.
    {"ADeadEntry", "install", "dead-entry", "none"},
    // With the install folder gone, the outcome is English under C.UTF-8.
    {"TheFolderGone", "run-uninstall", "folder-gone", "none", true, "has been uninstalled"},
    // A sample of what held.
    {"Uninstall", "uninstall", "plain", "none"},
    {"UninstallKilled", "uninstall", "plain", "kill:400"},
    {"UninstallUnlinkFails", "uninstall", "plain", "fail:unlinkat:EIO:2"},
    {"UninstallStatInterrupted", "uninstall", "plain", "fail:newfstatat:EINTR:20"},
    {"UninstallAsAUserKilled", "uninstall-user", "plain", "killtree:600"},
    {"RunUninstallKilled", "run-uninstall", "plain", "killtree:2000"},
    {"RunInstallOpenFails", "run-install", "plain", "fail:openat:ENOSPC:400"},
    {"InstallOpenRefused", "install", "plain", "fail:openat:EACCES:30"},
    {"DebInstallWriteFails", "deb-install", "plain", "fail:write:EIO:100"},
    {"DebPurge", "deb-purge", "plain", "none"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Table, FaultTableTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FaultCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
