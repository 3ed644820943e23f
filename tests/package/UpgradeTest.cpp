// Upgrades, downgrades and reinstalls of both packages with drivers running as
// root and as another user, between this build's version and another one
// built from the same tree: one item is left, no driver keeps running a
// replaced file, and every later removal stops every driver. A driver that
// still runs a replaced file is found and stopped; a container's process at
// the bundle's path is left alone.

#include "tests/package/PackageLayout.h"
#include "tests/support/Journal.h"
#include "tests/support/Staging.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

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
# How many units systemd's generator makes of the all-users items: what a
# login would start (a removed package's item names a program that is gone).
units() {
    dir="$(mktemp -d)"
    XDG_CONFIG_HOME=/nonexistent XDG_CONFIG_DIRS=/etc/xdg \
        /usr/lib/systemd/user-generators/systemd-xdg-autostart-generator "$dir" "$dir" "$dir" \
        2>/dev/null
    find "$dir" -maxdepth 1 -name '*.service' | wc -l
    rm -rf "$dir"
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
                      "echo \"left=$(units)\"");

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

// After an upgrade through apt, the new driver is started where the old one
// ran as a unit of its user's manager; where it cannot be, the user is named
// on apt's output and in the journal. There is no user manager in the
// sandbox: a driver is made a unit's by the cgroup its /proc shows, and the
// manager's start is a stand-in systemctl (in place of systemd's, on the
// sandbox's throw-away copy of the machine) that starts the driver as that
// user in a session of its own, as systemd starts an autostart unit (its
// program has run when the start returns), so that it outlives apt's
// terminal.
struct Restart {
    const char* name;
    const char* steps; // after nobody's driver ($driver) started
    const char* outcome;
    const char* unit;
    const char* said; // on apt's output
    bool running;     // a driver of nobody runs after the upgrade
};

// Shell text: makes $driver a unit's in its /proc, and the stand-in
// systemctl that notes its arguments.
const char* const kRestartSteps = R"sh(
as_unit() {
    echo "0::/user.slice/user-65534.slice/user@65534.service/app.slice/app-Corvantile@autostart.service" \
        >"$NOTES/cgroup"
    mount --bind "$NOTES/cgroup" "/proc/$driver/cgroup"
}
managed() {
    cat >/usr/bin/systemctl <<EOF
#!/bin/sh
echo "\$*" >"$NOTES/systemctl"
setsid $as_user "$bundle/AppRun" </dev/null >/dev/null 2>&1 &
for _ in \$(seq 400); do [ /proc/\$!/exe -ef "$bundle/AppRun" ] && exit 0; sleep 0.05; done
exit 1
EOF
    chmod 0755 /usr/bin/systemctl
}
nobodys_drivers() {
    for process in /proc/[0-9]*; do
        [ "$process/exe" -ef "$bundle/AppRun" ] && [ "$(stat -c %u "$process")" = 65534 ] &&
            echo "${process#/proc/}"
    done
}
)sh";

class RestartTest : public UpgradeSandboxTest, public ::testing::WithParamInterface<Restart> {};

TEST_P(RestartTest, StartsTheNewDriverOrNamesWhoMustLogInAgain) {
    const auto& param = GetParam();
    auto values = run(std::string(kRestartSteps) + testsupport::startPrivateJournal() +
                      "quiet apt-get install -y -q \"$DEB\"; "
                      "$as_user \"$bundle/AppRun\" </dev/null >/dev/null 2>&1 & driver=$!; "
                      "runs $driver \"$bundle/AppRun\"; " +
                      param.steps +
                      "; apt-get install -y -q \"$OTHER_DEB\" </dev/null >\"$NOTES/said\" 2>&1; "
                      "echo \"upgrade=$?\"; echo \"old=$(alive $driver && echo running)\"; "
                      "echo \"running=$(nobodys_drivers | wc -l)\"; "
                      "echo \"record=$(ls /var/lib/zorvane-vyx-drivers 2>/dev/null)\"; " +
                      testsupport::saveJournal(stage / "notes/journal") +
                      "kill $(nobodys_drivers) 2>/dev/null; true");

    const auto said = testsupport::readFile(stage / "notes/said");
    EXPECT_EQ(values["upgrade"], "0") << said << values["stub"];
    EXPECT_EQ(values["old"], "");
    EXPECT_EQ(values["running"], param.running ? "1" : "0") << said;
    EXPECT_EQ(values["record"], "");
    EXPECT_NE(said.find(param.said), std::string::npos) << said;
    std::vector<nlohmann::json> starts;
    for (const auto& entry : testsupport::readJournal(stage / "notes/journal")) {
        if (entry.value("ZVD_ACTION", "") == "start-driver") {
            starts.push_back(entry);
        }
    }
    ASSERT_EQ(starts.size(), 1u) << said;
    EXPECT_EQ(starts[0].value("ZVD_OUTCOME", ""), param.outcome);
    EXPECT_EQ(starts[0].value("ZVD_USER", ""), "nobody");
    EXPECT_EQ(starts[0].value("ZVD_UID", ""), "65534");
    EXPECT_EQ(starts[0].value("ZVD_UNIT", ""), param.unit);
    if (param.running) {
        EXPECT_EQ(testsupport::readFile(stage / "notes/systemctl"),
                  "--user -M nobody@ start app-Corvantile@autostart.service\n");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RestartTest,
    ::testing::Values(
        Restart{"ADriverOfNoUnitIsNamed", "true", "log-in-again", "-",
                "these users have it again at their next login: nobody.", false},
        Restart{"AUnitWhoseManagerDoesNotAnswerIsNamed", "as_unit", "log-in-again",
                "app-Corvantile@autostart.service",
                "these users have it again at their next login: nobody.", false},
        Restart{"AUnitOfTheUsersManagerIsStartedAgain", "as_unit; managed", "started",
                "app-Corvantile@autostart.service",
                "started the new driver for nobody (app-Corvantile@autostart.service).", true}),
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

// What an upgrade and a removal say, in the English texts: an upgrade that
// cannot stop a driver (frozen with SIGSTOP) says that it stops the drivers
// for the upgrade, never that something could not be uninstalled; a removal
// names the version that is installed.
struct Words {
    const char* name;
    const char* installed;
    const char* frozen; // "1": a driver that cannot end runs
    const char* step;
    std::vector<std::string> said;
    std::vector<std::string> unsaid;
};

void PrintTo(const Words& row, std::ostream* out) {
    *out << row.name;
}

class UpgradeWordsTest : public UpgradeSandboxTest, public ::testing::WithParamInterface<Words> {};

TEST_P(UpgradeWordsTest, NameWhatTheStepDoesAndTheVersionInstalled) {
    const auto& param = GetParam();
    run(std::string("export LANG=C.UTF-8; quiet ") + param.installed + "; " +
        (std::string(param.frozen) == "1"
             ? "\"$bundle/AppRun\" </dev/null >/dev/null 2>&1 & driver=$!; "
               "runs $driver \"$bundle/AppRun\"; kill -STOP $driver; "
             : "") +
        param.step + " >\"$NOTES/said\" 2>&1; kill -KILL ${driver:-} 2>/dev/null; true");

    const auto said = testsupport::readFile(stage / "notes/said");
    for (const auto& words : param.said) {
        EXPECT_NE(said.find(words), std::string::npos) << words << " in\n" << said;
    }
    for (const auto& words : param.unsaid) {
        EXPECT_EQ(said.find(words), std::string::npos) << words << " in\n" << said;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UpgradeWordsTest,
    ::testing::Values(
        Words{"AptUpgrade",
              "apt-get install -y -q \"$DEB\"",
              "1",
              "apt-get install -y -q \"$OTHER_DEB\"",
              {"Stopping the drivers for the upgrade; these are still running:",
               "The upgrade goes on; the drivers named above run the replaced version"},
              {"could not be uninstalled", "The removal goes on"}},
        Words{"RunUpgrade",
              "\"$RUN\"",
              "1",
              "\"$OTHER_RUN\"",
              {"Stopping the drivers for the upgrade; these are still running:"},
              {"could not be uninstalled"}},
        Words{"RemovalOfTheOtherVersion",
              "\"$OTHER_RUN\"",
              "1",
              "\"$folder/Uninstall\" --yes",
              {"Zorvane Vyx Drivers V" TEST_OTHER_VERSION " could not be uninstalled completely"},
              {"V" TEST_VERSION}},
        Words{"CompleteRemovalOfTheOtherVersion",
              "apt-get install -y -q \"$OTHER_DEB\"",
              "0",
              "\"$folder/Uninstall\" --yes",
              {"Zorvane Vyx Drivers V" TEST_OTHER_VERSION " has been uninstalled."},
              {"V" TEST_VERSION}}),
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
