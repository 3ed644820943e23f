// Which processes the uninstall run stops, in the test sandbox: every driver of
// the package, whoever runs it, and the process the configuration names only
// when it is one; never a process that merely looks like one.

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>

namespace {

using testsupport::TempDir;

using testsupport::kBundle;
using testsupport::kStagedInstallFolder;

// Readiness: the program it runs in the end (each a copy of the stand-in
// driver) waiting for its stop signals, or the script's own word.
const char* const kRunsAppRun = R"sh([ "$(argv0 $p)" = "$BUNDLE/AppRun" ] && waits_for_stop $p)sh";
const char* const kRunsOutsider = R"sh([ "$(argv0 $p)" = "$OUTSIDER" ] && waits_for_stop $p)sh";
const char* const kRunsUninstall =
    R"sh([ "$(argv0 $p)" = "$FOLDER/Uninstall" ] && waits_for_stop $p)sh";
const char* const kScriptReady = R"sh([ -e "$r.ready" ])sh";

// One process the scenario starts before the run, as `user`, with its signal
// report in $REPORT; `command` is shell text.
struct Process {
    const char* user;
    const char* command;
    const char* ready;  // a shell test that it is ready for signals: $p is its id, $r its report
    const char* report; // SIGINT from the run, or SIGTERM from the scenario's end
    bool stillRunning;  // named in the outcome
};

constexpr int kNone = -1;   // the configuration names no process
constexpr int kItself = -2; // it names the run's own process

struct StopCase {
    const char* name;
    std::vector<Process> processes;
    int named; // the index of the process the configuration names, or one of the above
    bool complete;
};

void PrintTo(const StopCase& row, std::ostream* out) {
    *out << row.name;
}

const char* const kDriver = R"(env --default-signal=INT "$BUNDLE/AppRun")";
// A driver that is a script: the interpreter is its executable.
const char* const kScript = R"(env --default-signal=INT /bin/sh "$BUNDLE/driver.sh")";
// The same script without its #! line, which a shell runs itself.
const char* const kPlainScript = R"(env --default-signal=INT /bin/bash "$BUNDLE/plain.sh")";
// The same path in a mount namespace of its own, where it holds another program.
const char* const kLookAlike =
    R"(unshare --mount --propagation private sh -c 'mount -t tmpfs look-alike "$BUNDLE" &&
cp "$OUTSIDER" "$BUNDLE/AppRun" && exec "$BUNDLE/AppRun" "$0"')";
// As root, something of another file system mounted in the bundle (a file
// over the driver's program, a folder holding a copy of it, an overlay over
// the whole bundle whose lower layer is the bundle), then the driver run from
// there. The install folder then stays: nothing is removed through a mount.
const char* const kMountedOverTheProgram =
    R"(sh -c 'mount --bind "$OUTSIDER" "$BUNDLE/AppRun" &&
exec env --default-signal=INT "$BUNDLE/AppRun" "$0"')";
const char* const kInAMountedFolder =
    R"(sh -c 'mkdir -p "$BUNDLE/Mounted" && mount -t tmpfs mounted "$BUNDLE/Mounted" &&
cp "$OUTSIDER" "$BUNDLE/Mounted/AppRun" && exec env --default-signal=INT "$BUNDLE/Mounted/AppRun" "$0"')";
const char* const kOnAnOverlay =
    R"(sh -c 'mkdir -p "$STAGE/layers" && mount -t tmpfs layers "$STAGE/layers" &&
mkdir "$STAGE/layers/upper" "$STAGE/layers/work" &&
mount -t overlay overlay -o "lowerdir=$BUNDLE,upperdir=$STAGE/layers/upper,workdir=$STAGE/layers/work,xino=off" "$BUNDLE" &&
exec env --default-signal=INT "$BUNDLE/AppRun" "$0"')";
const char* const kRunsMountedAppRun =
    R"sh([ "$(argv0 $p)" = "$BUNDLE/Mounted/AppRun" ] && waits_for_stop $p)sh";
// A program of the install folder that is not the driver.
const char* const kUninstallProgram = R"("$FOLDER/Uninstall")";

const char* const kDriverScript = R"(#!/bin/sh
trap 'echo SIGINT > "$1"; exit 0' INT
trap 'echo SIGTERM > "$1"; exit 0' TERM
: > "$1.ready"
while :; do sleep 0.05; done
)";

class DriverStopFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ::chmod(stage.path().c_str(), 0755);
        testsupport::stagePackage(stage.path());
        testsupport::writeFile(stage / (kStagedInstallFolder + "/Corvantile.app/driver.sh"),
                               kDriverScript, 0755);
        const std::string script = kDriverScript;
        testsupport::writeFile(stage / (kStagedInstallFolder + "/Corvantile.app/plain.sh"),
                               script.substr(script.find('\n') + 1), 0644);
        const std::string driver = testsupport::programPath("sample-driver");
        testsupport::writeFile(stage / "outsider", testsupport::readFile(driver), 0755);
        testsupport::writeFile(stage / (kStagedInstallFolder + "/Uninstall"),
                               testsupport::readFile(driver), 0755);
        testsupport::makeFolders(stage / "reports");
        ::chmod((stage / "reports").c_str(), 0777);
    }

    // The scenario: starts every process, waits until each runs its program,
    // runs the uninstall as root with the named process's id, then ends them all.
    std::string scenario(const StopCase& row) const {
        std::string script = "pids=\nargv0() { tr '\\0' '\\n' < /proc/$1/cmdline | head -n 1; }\n";
        for (std::size_t i = 0; i < row.processes.size(); ++i) {
            const auto& process = row.processes[i];
            const std::string n = std::to_string(i);
            testsupport::writeFile(stage / ("start-" + n + ".sh"),
                                   std::string("exec ") + process.command + " \"$REPORT\"\n");
            script += "REPORT=$STAGE/reports/" + n + " setpriv --reuid=" + process.user +
                      " --regid=$(id -g " + process.user + ") --clear-groups sh $STAGE/start-" + n +
                      ".sh & pid" + n + "=$!; pids=\"$pids $!\"; echo $! > $STAGE/reports/" + n +
                      ".pid\np=$pid" + n + " r=$STAGE/reports/" + n + "\nuntil " + process.ready +
                      "; do sleep 0.02; done\n";
        }
        const std::string named = row.named == kNone ? "0" : "$pid" + std::to_string(row.named);
        // The run's own id is its shell's, which becomes the run.
        script += (row.named == kItself ? "sh -c 'exec \"$TOOL\" $$'" : "\"$TOOL\" " + named) +
                  " > \"$STAGE/outcome\"\n";
        return script + "kill -TERM $pids 2>/dev/null; wait\n";
    }

    std::map<std::string, std::string> run(const StopCase& row) { return runScript(scenario(row)); }

    // Runs the shell text `script` in the sandbox, where $TOOL is the uninstall
    // run and $BUNDLE the bundle; the outcome that the script had the run write
    // to $STAGE/outcome.
    std::map<std::string, std::string> runScript(const std::string& script) {
        testsupport::writeFile(stage / "scenario.sh", testsupport::kWaitsForStop + script, 0755);
        const auto result = testsupport::runSandboxed(
            stage.path(),
            {"env", "STAGE=" + stage.path(), "BUNDLE=" + kBundle, "FOLDER=/" + kStagedInstallFolder,
             "TOOL=" + testsupport::programPath("uninstall-run"),
             "OUTSIDER=" + (stage / "outsider"), "/bin/sh", stage / "scenario.sh"});
        EXPECT_EQ(result.status, 0);
        return testsupport::parseLines(testsupport::readFile(stage / "outcome"));
    }

    std::string report(std::size_t index) const {
        return testsupport::readFile(stage / ("reports/" + std::to_string(index)));
    }
    std::string pidOf(std::size_t index) const {
        const std::string text =
            testsupport::readFile(stage / ("reports/" + std::to_string(index) + ".pid"));
        return text.substr(0, text.find('\n'));
    }

    TempDir stage;
};

class DriverStopTest : public DriverStopFixture, public ::testing::WithParamInterface<StopCase> {};

TEST_P(DriverStopTest, EveryDriverIsStoppedOrNamedAndNothingElseIsSignalled) {
    const auto& row = GetParam();
    const auto outcome = run(row);

    std::string running;
    for (std::size_t i = 0; i < row.processes.size(); ++i) {
        EXPECT_EQ(report(i), std::string(row.processes[i].report) + "\n") << "process " << i;
        if (row.processes[i].stillRunning) {
            running += (running.empty() ? "" : " ") + pidOf(i);
        }
    }
    EXPECT_EQ(outcome.at("runningDrivers"), running);
    EXPECT_EQ(outcome.at("complete"), row.complete ? "1" : "0");
}

const StopCase kStopCases[] = {
    {"DriversOfTwoUsersAndASlowOne",
     {{"nobody", kDriver, kRunsAppRun, "SIGINT", false},
      {"daemon", kDriver, kRunsAppRun, "SIGINT", false},
      {"daemon", R"(env --default-signal=INT "$BUNDLE/AppRun" --quit-delay 2)", kRunsAppRun,
       "SIGINT", false},
      {"nobody", R"("$OUTSIDER")", kRunsOutsider, "SIGTERM", false}},
     0,
     true},
    {"AnotherUsersDriverThatIgnoresTheInterrupt",
     {{"nobody", R"("$BUNDLE/AppRun" --ignore-interrupt)", kRunsAppRun, "SIGTERM", true}},
     kNone,
     false},
    {"AScriptDriverTheConfigurationNames",
     {{"nobody", kScript, kScriptReady, "SIGINT", false}},
     0,
     true},
    {"AScriptNobodyNamesIsNotTakenForADriver",
     {{"nobody", kScript, kScriptReady, "SIGTERM", false}},
     kNone,
     true},
    {"AScriptWithoutInterpreterLineTheConfigurationNames",
     {{"nobody", kPlainScript, kScriptReady, "SIGINT", false}},
     0,
     true},
    {"AScriptWithoutInterpreterLineNobodyNames",
     {{"nobody", kPlainScript, kScriptReady, "SIGTERM", false}},
     kNone,
     true},
    {"ALookAlikeInAnotherMountNamespace",
     {{"root", kLookAlike, kRunsAppRun, "SIGTERM", false},
      {"nobody", kDriver, kRunsAppRun, "SIGINT", false}},
     0,
     true},
    {"AFileMountedOverTheDriversProgram",
     {{"root", kMountedOverTheProgram, kRunsAppRun, "SIGINT", false}},
     kNone,
     false},
    {"ADriverInAFolderMountedInTheBundle",
     {{"root", kInAMountedFolder, kRunsMountedAppRun, "SIGINT", false}},
     kNone,
     false},
    {"ADriverOnAnOverlayOverTheBundle",
     {{"root", kOnAnOverlay, kRunsAppRun, "SIGINT", false},
      {"nobody", R"("$OUTSIDER")", kRunsOutsider, "SIGTERM", false}},
     kNone,
     false},
    {"TheUninstallProgramTheConfigurationNames",
     {{"nobody", kUninstallProgram, kRunsUninstall, "SIGTERM", false}},
     0,
     true},
};

INSTANTIATE_TEST_SUITE_P(Table, DriverStopTest, ::testing::ValuesIn(kStopCases),
                         [](const ::testing::TestParamInfo<StopCase>& info) {
                             return std::string(info.param.name);
                         });

// The run's own process, named by the configuration, is never interrupted.
TEST_F(DriverStopFixture, TheRunItselfIsNeverInterrupted) {
    const auto outcome = run({"TheRunItself", {}, kItself, true});

    EXPECT_EQ(outcome.at("complete"), "1");
}

// Far more drivers than the run may open descriptors: each is still stopped.
TEST_F(DriverStopFixture, MoreDriversThanTheRunMayOpenDescriptorsAllEnd) {
    constexpr int kDrivers = 1100;
    const auto outcome = runScript(R"sh(
drivers() { ls -l /proc/[0-9]*/exe 2>/dev/null | grep -cF "$BUNDLE/AppRun" || true; }
setpriv --reuid=nobody --regid=$(id -g nobody) --clear-groups sh -c '
    for i in $(seq )sh" + std::to_string(kDrivers) +
                                   R"sh(); do "$0/AppRun" & done; wait' "$BUNDLE" &
until [ "$(count_waiting_for_stop)" -ge )sh" +
                                   std::to_string(kDrivers) +
                                   R"sh( ]; do sleep 0.1; done
(ulimit -n 1024 && "$TOOL" 0) > "$STAGE/outcome"
for _ in $(seq 100); do [ "$(drivers)" -eq 0 ] && break; sleep 0.1; done
drivers > "$STAGE/left"
)sh");

    EXPECT_EQ(testsupport::readFile(stage / "left"), "0\n");
    EXPECT_EQ(outcome.at("runningDrivers"), "");
    EXPECT_EQ(outcome.at("complete"), "1");
}

// A driver that will not stop outlives the removal of its files; the next
// run, with the install folder gone, still finds it by the kernel's name for
// the deleted file it runs, and names it.
TEST_F(DriverStopFixture, ADriverOfARemovedBundleIsNamedByTheNextRun) {
    const auto outcome = runScript(R"sh(
setpriv --reuid=nobody --regid=$(id -g nobody) --clear-groups "$BUNDLE/AppRun" --ignore-interrupt &
driver=$!
until [ "$(readlink /proc/$driver/exe)" = "$BUNDLE/AppRun" ]; do sleep 0.02; done
"$TOOL" 0 > "$STAGE/first"
"$TOOL" 0 > "$STAGE/outcome"
echo $driver > "$STAGE/driver"
kill -TERM $driver
)sh");

    const auto first = testsupport::parseLines(testsupport::readFile(stage / "first"));
    const std::string driver = testsupport::readFile(stage / "driver");
    EXPECT_EQ(first.at("installFolderLeft"), "0");
    EXPECT_EQ(first.at("runningDrivers") + "\n", driver);
    EXPECT_FALSE(testsupport::exists(stage / kStagedInstallFolder));
    EXPECT_EQ(outcome.at("runningDrivers") + "\n", driver);
    EXPECT_EQ(outcome.at("complete"), "0");
}

// A user's loop starts the driver again as soon as it is interrupted (each
// takes a second to quit): the driver found after the wait is interrupted
// too, and the one running at the end is named.
TEST_F(DriverStopFixture, ADriverStartedAgainIsInterruptedAndTheLastIsNamed) {
    const auto outcome = runScript(R"sh(
setpriv --reuid=nobody --regid=$(id -g nobody) --clear-groups sh -c '
    n=0
    while :; do
        "$0/AppRun" --quit-delay 1 "$1/driver-$n" & echo $! > "$1/driver-$n.pid"
        until [ -s "$1/driver-$n" ]; do sleep 0.02; done
        n=$((n + 1))
    done' "$BUNDLE" "$STAGE/reports" &
loop=$!
until [ -s "$STAGE/reports/driver-0.pid" ] &&
      [ "$(readlink /proc/$(cat "$STAGE/reports/driver-0.pid")/exe)" = "$BUNDLE/AppRun" ] &&
      waits_for_stop $(cat "$STAGE/reports/driver-0.pid"); do
    sleep 0.02
done
"$TOOL" 0 > "$STAGE/outcome"
kill -STOP $loop
for n in 0 1 2; do
    pid=$(cat "$STAGE/reports/driver-$n.pid")
    echo "$n $(cat "$STAGE/reports/driver-$n" 2>/dev/null)" >> "$STAGE/reports/summary"
    readlink /proc/$pid/exe > /dev/null && echo "$pid" > "$STAGE/reports/alive"
done
kill -KILL $loop
)sh");

    // The first two got the interrupt; the third, started after the second
    // one's, had none and is the one named.
    EXPECT_EQ(testsupport::readFile(stage / "reports/summary"), "0 SIGINT\n1 SIGINT\n2 \n");
    const std::string last = testsupport::readFile(stage / "reports/driver-2.pid");
    EXPECT_EQ(outcome.at("runningDrivers") + "\n", last);
    EXPECT_EQ(testsupport::readFile(stage / "reports/alive"), last);
    EXPECT_EQ(outcome.at("complete"), "0");
}

} // namespace
