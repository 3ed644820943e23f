// Upgrades, downgrades and reinstalls of both packages with drivers running as
// root and as another user, between this build's version and another one
// built from the same tree: one item is left, no driver keeps running a
// replaced file, and every later removal stops every driver. A driver that
// still runs a replaced file is found and stopped; a container's process at
// the bundle's path is left alone.

#include "tests/package/PackageLayout.h"
#include "tests/support/Staging.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

namespace {

using testsupport::TempDir;

// Shell functions for the steps of a case, run as root in the sandbox; each
// step reports "name=value" lines on standard output.
const char* const kSteps = R"sh(
set -u
folder="/Applications/Zorvane Vyx Drivers"
bundle="$folder/Corvantile.app"
drivers=""
as_user="setpriv --reuid=65534 --regid=65534 --clear-groups"
quiet() { "$@" </dev/null >>"$NOTES/log" 2>&1; }
entries() { grep -lF "Exec=\"$bundle/AppRun\"" /etc/xdg/autostart/*.desktop 2>/dev/null; }
alive() { readlink "/proc/$1/exe" >/dev/null 2>&1; }
# Waits until process $1 runs a program whose path reads $2 (that of a
# process in a mount namespace of its own may show more in front) and waits
# for the signals that stop it.
runs() {
    for _ in $(seq 400); do
        case "$(readlink "/proc/$1/exe" 2>/dev/null)" in
        *"$2") waits_for_stop "$1" && return 0 ;;
        esac
        sleep 0.05
    done
    return 1
}
# Starts the driver as root and as nobody, as their logins would.
start_drivers() {
    for who in "" "$as_user"; do
        $who "$bundle/AppRun" </dev/null >/dev/null 2>&1 &
        runs $! "$bundle/AppRun" && drivers="$drivers $!"
    done
}
# Waits a while for the drivers that were started to end; how many still run.
running() {
    for _ in $(seq 200); do
        left=0
        for driver in $drivers; do alive "$driver" && left=$((left + 1)); done
        [ "$left" = 0 ] && break
        sleep 0.05
    done
    echo "$left"
}
# Processes that run a deleted file at the bundle's path.
orphans() {
    for process in /proc/[0-9]*; do
        readlink "$process/exe" 2>/dev/null
    done | grep -c "^$bundle/.* (deleted)\$"
}
)sh";

class UpgradeSandboxTest : public ::testing::Test {
protected:
    void SetUp() override { package::prepareStage(stage.path()); }

    // Runs `steps` after kSteps in the sandbox; the values they reported.
    std::map<std::string, std::string> run(const std::string& steps) {
        testsupport::writeFile(stage / "steps.sh", testsupport::kWaitsForStop + kSteps + steps,
                               0755);
        const auto result = testsupport::runSandboxed(
            stage.path(),
            {"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "DBUS_SESSION_BUS_ADDRESS",
             "DEB=" + std::string(TEST_PACKAGE_DEB), "OTHER_DEB=" TEST_OTHER_DEB,
             "RUN=" + testsupport::packageInstallerPath(), "OTHER_RUN=" TEST_OTHER_RUN,
             "NOTES=" + (stage / "notes"), "/bin/sh", stage / "steps.sh"},
            "", 400);
        EXPECT_EQ(result.status, 0) << result.output;
        return testsupport::parseLines(result.output);
    }

    std::string log() const { return testsupport::readFile(stage / "notes/log"); }

    TempDir stage;
};

// One package over another with drivers running: how the first is installed,
// how the second goes over it, the version then installed, and the removal.
struct Replacement {
    const char* name;
    const char* first;
    const char* second;
    const char* version;
    const char* removal;
    const char* keptRunning; // drivers of the first version still running after the second
};

class ReplacementTest : public UpgradeSandboxTest,
                        public ::testing::WithParamInterface<Replacement> {};

TEST_P(ReplacementTest, LeavesOneItemNoOrphanAndARemovalThatStopsEveryDriver) {
    const auto& param = GetParam();
    auto values = run(std::string("quiet ") + param.first +
                      "; echo '<Driver/>' >\"$folder/Config/config.xml\"; start_drivers; "
                      "quiet " +
                      param.second +
                      "; echo \"second=$?\"; "
                      "echo \"items=$(entries | wc -l)\"; echo \"orphans=$(orphans)\"; "
                      "echo \"kept=$(running)\"; "
                      "echo \"version=$(\"$folder/Uninstall\" --version)\"; "
                      "echo \"config=$(cat \"$folder/Config/config.xml\")\"; "
                      "start_drivers; quiet " +
                      param.removal +
                      "; echo \"removal=$?\"; "
                      "echo \"started=$(echo $drivers | wc -w)\"; echo \"after=$(running)\"; "
                      "echo \"left=$(entries | wc -l)\"");

    EXPECT_EQ(values["second"], "0") << log();
    EXPECT_EQ(values["items"], "1") << log();
    EXPECT_EQ(values["orphans"], "0") << log();
    EXPECT_EQ(values["kept"], param.keptRunning) << log();
    EXPECT_EQ(values["started"], "4") << log();
    EXPECT_EQ(values["version"], std::string("Zorvane Vyx Drivers ") + param.version);
    EXPECT_EQ(values["config"], "<Driver/>");
    EXPECT_EQ(values["removal"], "0") << log();
    EXPECT_EQ(values["after"], "0") << log();
    EXPECT_EQ(values["left"], "0") << log();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplacementTest,
    ::testing::Values(Replacement{"AptUpgrade", "apt-get install -y -q \"$DEB\"",
                                  "apt-get install -y -q \"$OTHER_DEB\"", TEST_OTHER_VERSION,
                                  "apt-get remove -y -q zorvane-vyx-drivers", "0"},
                      Replacement{"AptReinstall", "apt-get install -y -q \"$DEB\"",
                                  "apt-get install --reinstall -y -q \"$DEB\"", TEST_VERSION,
                                  "apt-get remove -y -q zorvane-vyx-drivers", "0"},
                      Replacement{"AptDowngrade", "apt-get install -y -q \"$OTHER_DEB\"",
                                  "apt-get install --allow-downgrades -y -q \"$DEB\"", TEST_VERSION,
                                  "\"$folder/Uninstall\" --yes", "0"},
                      Replacement{"RunUpgrade", "\"$RUN\"", "\"$OTHER_RUN\"", TEST_OTHER_VERSION,
                                  "\"$folder/Uninstall\" --yes", "0"},
                      Replacement{"RunReinstall", "\"$RUN\"", "\"$RUN\"", TEST_VERSION,
                                  "\"$RUN\" -- --uninstall", "2"},
                      Replacement{"RunDowngrade", "\"$OTHER_RUN\"", "\"$RUN\" -- --allow-downgrade",
                                  TEST_VERSION, "\"$folder/Uninstall\" --yes", "0"}),
    [](const auto& info) { return std::string(info.param.name); });

// The .run over an install of another version: what it is asked, its status,
// the last line of what it says, and the version installed afterwards.
struct OverOther {
    const char* name;
    const char* installed;
    const char* command;
    const char* status;
    const char* word;
    const char* version;
};

class RunOverOtherVersionTest : public UpgradeSandboxTest,
                                public ::testing::WithParamInterface<OverOther> {};

TEST_P(RunOverOtherVersionTest, SaysWhatItDoes) {
    const auto& param = GetParam();
    auto values = run(std::string("quiet ") + param.installed + "; " + param.command +
                      " >\"$NOTES/said\" 2>&1; echo \"status=$?\"; "
                      "echo \"word=$(tail -n 1 \"$NOTES/said\")\"; "
                      "echo \"items=$(entries | wc -l)\"; "
                      "echo \"version=$(\"$folder/Uninstall\" --version)\"");

    const auto said = testsupport::readFile(stage / "notes/said");
    EXPECT_EQ(values["status"], param.status) << said;
    EXPECT_NE(values["word"].find(param.word), std::string::npos) << said;
    EXPECT_EQ(values["items"], "1") << said;
    EXPECT_EQ(values["version"], std::string("Zorvane Vyx Drivers ") + param.version);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RunOverOtherVersionTest,
    ::testing::Values(
        OverOther{"CheckOfAnEarlierOne", "\"$RUN\"", "\"$OTHER_RUN\" -- --check", "5",
                  "replaces that one", TEST_VERSION},
        OverOther{"CheckOfALaterOne", "\"$OTHER_RUN\"", "\"$RUN\" -- --check", "5",
                  "replaces that one", TEST_OTHER_VERSION},
        OverOther{"DowngradeWithoutLeave", "\"$OTHER_RUN\"", "\"$RUN\"", "1", "--allow-downgrade",
                  TEST_OTHER_VERSION},
        OverOther{"Upgrade", "\"$RUN\"", "\"$OTHER_RUN\"", "0", "upgraded", TEST_OTHER_VERSION},
        OverOther{"Downgrade", "\"$OTHER_RUN\"", "\"$RUN\" -- --allow-downgrade", "0", "downgraded",
                  TEST_VERSION},
        OverOther{"UpgradeWithAMountInside",
                  "\"$RUN\"; mkdir \"$folder/Config/data\"; "
                  "mount --bind \"$NOTES\" \"$folder/Config/data\"",
                  "\"$OTHER_RUN\"", "1", "unmount it", TEST_VERSION},
        OverOther{"CheckAfterAnUpgrade", "\"$RUN\"; quiet \"$OTHER_RUN\"",
                  "\"$OTHER_RUN\" -- --check", "0", "installed complete", TEST_OTHER_VERSION}),
    [](const auto& info) { return std::string(info.param.name); });

// A process that runs a deleted file at the bundle's path, then root's
// Uninstall --yes: how the process is made, whether it is a driver (stopped,
// or named when it will not stop) and Uninstall's status.
struct Deleted {
    const char* name;
    const char* steps; // set $process
    bool driver;
    bool stops;
    const char* status;
};

// Replaces the bundle's program as dpkg does: a new file renamed over it.
const char* const kDeletedSteps = R"sh(
replace() { cp -p "$bundle/AppRun" "$bundle/.AppRun.new" && mv -f "$bundle/.AppRun.new" "$bundle/AppRun"; }
start() { "$@" </dev/null >/dev/null 2>&1 & process=$!; }
# A copy of the program on the same file system, its folder root's alone.
copy() { mkdir -m 0700 "$1" && cp -p "$bundle/AppRun" "$1/AppRun"; }
)sh";

class DeletedProgramTest : public UpgradeSandboxTest,
                           public ::testing::WithParamInterface<Deleted> {};

TEST_P(DeletedProgramTest, IsADriverOnlyWhenItWasTheBundlesInOurOwnView) {
    const auto& param = GetParam();
    auto values =
        run(std::string(kDeletedSteps) + "quiet \"$RUN\"; " + param.steps +
            "; echo \"pid=$process\"; echo \"seen=$(readlink /proc/$process/exe)\"; "
            "\"$folder/Uninstall\" --yes >\"$NOTES/said\" 2>&1; echo \"status=$?\"; "
            "drivers=$process; echo \"left=$(running)\"; kill -KILL $process 2>/dev/null; true");

    const auto said = testsupport::readFile(stage / "notes/said");
    // Each process runs a deleted file that was at the bundle's path, as it sees it.
    const std::string deleted = "/Applications/Zorvane Vyx Drivers/Corvantile.app/AppRun (deleted)";
    EXPECT_EQ(values["seen"].substr(values["seen"].size() -
                                    std::min(values["seen"].size(), deleted.size())),
              deleted);
    EXPECT_EQ(values["status"], param.status) << said;
    EXPECT_EQ(values["left"], param.stops ? "0" : "1") << said;
    EXPECT_EQ(said.find("(process " + values["pid"] + ")") != std::string::npos,
              param.driver && !param.stops)
        << said;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeletedProgramTest,
    ::testing::Values(
        Deleted{"RootsDriverUnderAnUpgrade",
                "start \"$bundle/AppRun\"; runs $process \"$bundle/AppRun\"; replace", true, true,
                "0"},
        Deleted{"AnotherUsersDriverUnderAnUpgrade",
                "start $as_user \"$bundle/AppRun\"; runs $process \"$bundle/AppRun\"; replace",
                true, true, "0"},
        Deleted{"AFrozenDriverUnderAnUpgrade",
                "start \"$bundle/AppRun\"; runs $process \"$bundle/AppRun\"; kill -STOP $process; "
                "replace",
                true, false, "1"},
        Deleted{"AContainersCopyMountedOverTheBundle",
                "copy /Applications/.container; "
                "start unshare -m --propagation private sh -c "
                "'mount --bind /Applications/.container \"$0\" && exec \"$0/AppRun\"' \"$bundle\"; "
                "runs $process \"$bundle/AppRun\"; rm /Applications/.container/AppRun",
                false, false, "0"},
        Deleted{"AChrootsCopy",
                "jail=/Applications/.jail; mkdir -p \"$jail/usr\" \"$jail$folder\"; "
                "copy \"$jail$bundle\"; mount --bind /usr \"$jail/usr\"; "
                "ln -s usr/lib \"$jail/lib\"; ln -s usr/lib64 \"$jail/lib64\"; "
                "start chroot \"$jail\" \"$bundle/AppRun\"; "
                "runs $process \"$jail$bundle/AppRun\"; rm \"$jail$bundle/AppRun\"",
                false, false, "0"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
