// The programs run by a user who is not root, with a real polkit daemon that
// grants or refuses the administrator prompt: the changes that need rights go
// to one login-item helper started through pkexec, so one run asks once.

#include "posix/Spawn.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <thread>

namespace {

using testsupport::kGlobalAutostart;
using testsupport::kUserAutostart;
using testsupport::TempDir;

using testsupport::kBundle;
using testsupport::kPreferences;
using testsupport::kStagedInstallFolder;
const std::string kUserItem = testsupport::kUserAutostart + "/zorvane.desktop";

// The process-id namespace of process `pid` (its sandbox's); empty when it has gone.
std::string pidNamespaceOf(pid_t pid) {
    char link[256];
    const auto path = "/proc/" + std::to_string(pid) + "/ns/pid";
    const ssize_t length = ::readlink(path.c_str(), link, sizeof link);
    return length > 0 ? std::string(link, static_cast<std::size_t>(length)) : std::string();
}

// The effective user ids of the processes in the process-id namespace
// `pidNamespace` whose command line names `program`; an ended process that is
// not yet reaped has none and is not counted. Other tests' sandboxes may run
// the same program at the same time.
std::vector<uid_t> processesNaming(const std::string& program, const std::string& pidNamespace) {
    std::vector<uid_t> users;
    for (const auto& name : testsupport::listFolder("/proc")) {
        if (name.find_first_not_of("0123456789") != std::string::npos ||
            pidNamespaceOf(std::stoi(name)) != pidNamespace) {
            continue;
        }
        const std::string proc = "/proc/" + name;
        const std::string commandLine = testsupport::readFile(proc + "/cmdline");
        if (commandLine.find(program + '\0') == std::string::npos) {
            continue;
        }
        const std::string status = testsupport::readFile(proc + "/status");
        const auto uid = status.find("\nUid:");
        unsigned real = 0, effective = 0;
        if (uid != std::string::npos &&
            std::sscanf(status.c_str() + uid, "\nUid: %u %u", &real, &effective) == 2) {
            users.push_back(effective);
        }
    }
    return users;
}

template <typename Condition> bool waitUntil(Condition condition, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

class PolkitTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::chmod(stage.path().c_str(), 0755);
        testsupport::stagePackage(stage.path());
        testsupport::makeFolders(stage / kGlobalAutostart);
        testsupport::writeFile(stage / kPreferences, "<plist/>");
        testsupport::writeFile(stage / kUserItem,
                               testsupport::desktopEntry("Zorvane Vyx", "/opt/anything"));
        EXPECT_EQ(std::system(("chown -R nobody '" + (stage / "home") + "'").c_str()), 0);
    }

    // What a run without the rights leaves: the all-users entries and the
    // install folder stay, the user's own files go, and the run says so.
    void expectOnlyTheUsersFilesRemoved() const {
        EXPECT_EQ(testsupport::listFolder(stage / kGlobalAutostart).size(), 2u);
        EXPECT_TRUE(testsupport::exists(stage / kStagedInstallFolder));
        EXPECT_FALSE(testsupport::exists(stage / kUserItem));
        EXPECT_FALSE(testsupport::exists(stage / kPreferences));
        EXPECT_NE(lastRun.output.find("installFolderLeft=1\nglobalLoginItemsLeft=1\n"),
                  std::string::npos)
            << lastRun.output;
    }

    void addDriverItems() {
        for (const char* name : {"a.desktop", "b.desktop"}) {
            testsupport::writeFile(stage / (kGlobalAutostart + "/" + std::string(name)),
                                   testsupport::desktopEntry("D", kBundle + "/AppRun"));
        }
    }

    // Runs the program as nobody while polkit answers `answer`; the programs
    // that polkit was asked about, one line each.
    std::string runAsNobody(const std::string& answer, const std::vector<std::string>& command,
                            int timeoutSeconds = 60) {
        lastRun = runWithPolkit(answer, command, timeoutSeconds);
        EXPECT_EQ(lastRun.status, 0);
        return testsupport::readFile(stage / "questions");
    }

    testsupport::RunResult runWithPolkit(const std::string& answer,
                                         const std::vector<std::string>& command,
                                         int timeoutSeconds = 60) {
        std::vector<std::string> argv{TEST_WITH_POLKIT, answer, stage / "questions", "nobody",
                                      "--"};
        argv.insert(argv.end(), command.begin(), command.end());
        return testsupport::runSandboxed(stage.path(), argv, "", timeoutSeconds);
    }

    std::string questionsFor(const std::vector<std::string>& programs) const {
        std::string text;
        for (const auto& program : programs) {
            text += "QUESTION " + program + "\n";
        }
        return text;
    }

    TempDir stage;
    testsupport::RunResult lastRun;
};

TEST_F(PolkitTest, GrantedInstallAddsARootOwnedEntryThroughTheHelper) {
    const auto questions = runAsNobody("yes", {testsupport::programPath("install")});

    EXPECT_EQ(questions, questionsFor({testsupport::programPath("loginitem-helper")}));
    const auto entries = testsupport::listFolder(stage / kGlobalAutostart);
    ASSERT_EQ(entries, std::vector<std::string>{"Corvantile.desktop"});
    struct stat info {};
    ASSERT_EQ(::stat((stage / (kGlobalAutostart + "/Corvantile.desktop")).c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 0u);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
}

TEST_F(PolkitTest, GrantedUninstallAsksOnceAndRemovesEverything) {
    addDriverItems();
    const auto questions = runAsNobody("yes", {testsupport::programPath("uninstall-run"), "0"});

    EXPECT_EQ(questions, questionsFor({testsupport::programPath("loginitem-helper")}));
    EXPECT_TRUE(testsupport::listFolder(stage / kGlobalAutostart).empty());
    EXPECT_FALSE(testsupport::exists(stage / kStagedInstallFolder));
    EXPECT_FALSE(testsupport::exists(stage / kUserItem));
    EXPECT_FALSE(testsupport::exists(stage / kPreferences));
    EXPECT_NE(lastRun.output.find("complete=1"), std::string::npos) << lastRun.output;
}

// Another user's driver, started in the sandbox from the bundle, while the
// run cannot look at its program: the run has its one privileged session find
// and stop it; without the right, the driver is named as one that may be
// running and nothing signals it, or, hidden by /proc, the outcome says that
// other users' drivers may run unseen. `prelude` is shell text run as root first.
struct OtherUsersDriverCase {
    const char* name;
    const char* prelude;
    const char* answer;
    const char* report;  // what the driver received, or empty for nothing
    const char* outcome; // the outcome's lines about drivers; $driver is its id
};

void PrintTo(const OtherUsersDriverCase& row, std::ostream* out) {
    *out << row.name;
}

class OtherUsersDriverTest : public PolkitTest,
                             public ::testing::WithParamInterface<OtherUsersDriverCase> {};

// The driver writes the signal that ended it to its report; the shell notes
// when it has ended, and its id.
TEST_P(OtherUsersDriverTest, IsStoppedThroughTheOneSessionOrNamed) {
    const auto& row = GetParam();
    const std::string reports = stage / "reports";
    testsupport::makeFolders(reports);
    ::chmod(reports.c_str(), 0777);
    const std::string script = testsupport::kWaitsForStop + row.prelude + R"sh(
setpriv --reuid=daemon --regid=daemon --clear-groups env --default-signal=INT \
    "$BUNDLE/AppRun" "$REPORTS/daemon" &
driver=$!
echo $driver > "$REPORTS/pid"
until [ "$(head -c1 /proc/$driver/cmdline)" = / ] && waits_for_stop $driver; do sleep 0.1; done
"$@"
status=$?
for _ in $(seq 50); do [ -s "$REPORTS/daemon" ] && break; sleep 0.1; done
if [ -s "$REPORTS/daemon" ]; then wait $driver; echo $? > "$REPORTS/ended"; else kill -9 $driver; fi
exit $status
)sh";
    lastRun = testsupport::runSandboxed(
        stage.path(), {"env", "BUNDLE=" + kBundle, "REPORTS=" + reports, "/bin/sh", "-c", script,
                       "sh", TEST_WITH_POLKIT, row.answer, stage / "questions", "nobody", "--",
                       testsupport::programPath("uninstall-run"), "0"});
    EXPECT_EQ(lastRun.status, 0);

    EXPECT_EQ(testsupport::readFile(stage / "questions"),
              questionsFor({testsupport::programPath("loginitem-helper")}));
    EXPECT_EQ(testsupport::readFile(reports + "/daemon"), row.report);
    EXPECT_EQ(testsupport::readFile(reports + "/ended"), *row.report != '\0' ? "0\n" : "");
    std::string outcome = row.outcome;
    const std::string pid = testsupport::readFile(reports + "/pid");
    if (const auto at = outcome.find("$driver"); at != std::string::npos) {
        outcome.replace(at, 7, pid.substr(0, pid.find('\n')));
    }
    EXPECT_NE(lastRun.output.find(outcome), std::string::npos) << lastRun.output;
}

// /proc as hardened machines mount it: other users' processes are hidden from
// everyone but root and polkit's daemon.
const char* const kHiddenProcesses =
    "mount -t proc -o hidepid=invisible,gid=$(getent group polkitd | cut -d: -f3) proc /proc\n";

INSTANTIATE_TEST_SUITE_P(
    Table, OtherUsersDriverTest,
    ::testing::Values(
        OtherUsersDriverCase{
            "Visible", "", "yes", "SIGINT\n",
            "hiddenDriversPossible=0\nuncheckedDrivers=\nrunningDrivers=\ncomplete=1"},
        OtherUsersDriverCase{
            "HiddenByProc", kHiddenProcesses, "yes", "SIGINT\n",
            "hiddenDriversPossible=0\nuncheckedDrivers=\nrunningDrivers=\ncomplete=1"},
        OtherUsersDriverCase{
            "WithoutTheRight", "", "no", "",
            "hiddenDriversPossible=0\nuncheckedDrivers=$driver\nrunningDrivers=\ncomplete=0"},
        OtherUsersDriverCase{
            "HiddenWithoutTheRight", kHiddenProcesses, "no", "",
            "hiddenDriversPossible=1\nuncheckedDrivers=\nrunningDrivers=\ncomplete=0"}),
    [](const ::testing::TestParamInfo<OtherUsersDriverCase>& info) {
        return std::string(info.param.name);
    });

// polkit's rule answers no: pkexec did ask, and says "Not authorized"; the
// run says that the rules refused, in place of pkexec's words.
TEST_F(PolkitTest, ARefusalAsksOnceAndTheRunGoesOn) {
    addDriverItems();
    // Standard error with the output, in order.
    const auto questions = runAsNobody(
        "no", {"sh", "-c", "exec \"$0\" 0 2>&1", testsupport::programPath("uninstall-run")});

    EXPECT_EQ(questions, questionsFor({testsupport::programPath("loginitem-helper")}));
    expectOnlyTheUsersFilesRemoved();
    EXPECT_NE(lastRun.output.find("uninstall-run: no administrator rights: polkit's rules do not "
                                  "grant them to this user\n"),
              std::string::npos)
        << lastRun.output;
    EXPECT_EQ(lastRun.output.find("could not ask"), std::string::npos) << lastRun.output;
    EXPECT_EQ(lastRun.output.find("incident"), std::string::npos) << lastRun.output;
}

TEST_F(PolkitTest, AKilledProgramLeavesNoRootProcessBehind) {
    const std::string pidFile = stage / "home/holder-pid";
    const std::string helper = testsupport::programPath("loginitem-helper");
    auto run = std::async(std::launch::async, [&] {
        return runWithPolkit("yes", {testsupport::programPath("session-holder"), pidFile});
    });
    const auto holderReady = [&] {
        const std::string text = testsupport::readFile(pidFile);
        return !text.empty() && text.back() == '\n';
    };
    ASSERT_TRUE(waitUntil(holderReady, std::chrono::seconds(30)));
    // The holder notes its id in the sandbox's process-id namespace.
    const pid_t holder = testsupport::processInSandbox(std::stoi(testsupport::readFile(pidFile)),
                                                       testsupport::programPath("session-holder"));
    ASSERT_GT(holder, 0);
    const std::string sandbox = pidNamespaceOf(holder);
    const auto helpers = processesNaming(helper, sandbox);
    EXPECT_FALSE(helpers.empty()) << "the helper should be running for the held authorization";
    EXPECT_EQ(helpers, std::vector<uid_t>(helpers.size(), 0u));

    ASSERT_EQ(::kill(holder, SIGKILL), 0);
    EXPECT_TRUE(waitUntil([&] { return processesNaming(helper, sandbox).empty(); },
                          std::chrono::seconds(10)));
    run.get();
    EXPECT_EQ(testsupport::readFile(stage / "questions"), questionsFor({helper}));
    EXPECT_EQ(testsupport::listFolder(stage / kGlobalAutostart),
              std::vector<std::string>{"Corvantile.desktop"});
}

// A stand-in for the helper that fails in its own way, and what it leaves running.
struct BrokenHelper {
    const char* what;
    std::string script;
};

void PrintTo(const BrokenHelper& helper, std::ostream* out) {
    *out << helper.what;
}

class BrokenHelperTest : public PolkitTest, public ::testing::WithParamInterface<BrokenHelper> {
    // A stand-in that outlives its channel, as root, ends with the sandbox:
    // everything in its process-id namespace does.
};

// The uninstall run copied beside the stand-in, which it takes for its helper:
// the run neither hangs nor asks again, and reports what is left.
TEST_P(BrokenHelperTest, TheRunGoesOnWithoutTheRightAndAsksOnce) {
    addDriverItems();
    const std::string bin = stage / "bin";
    testsupport::writeFile(bin + "/uninstall-run",
                           testsupport::readFile(testsupport::programPath("uninstall-run")), 0755);
    testsupport::writeFile(bin + "/loginitem-helper", "#!/bin/sh\n" + GetParam().script, 0755);

    // Far below the stand-in's own life: a run that waited for it fails here.
    const auto questions = runAsNobody("yes", {bin + "/uninstall-run", "0"}, 30);

    EXPECT_EQ(questions, questionsFor({bin + "/loginitem-helper"}));
    expectOnlyTheUsersFilesRemoved();
}

const std::string kHelloLine = "echo 'hello loginitem-helper 1'\n";

INSTANTIATE_TEST_SUITE_P(
    Table, BrokenHelperTest,
    ::testing::Values(BrokenHelper{"NeverSaysHello", "exit 0\n"},
                      BrokenHelper{"GreetsInAnotherWay", "echo 'hello someone 2'\nexit 0\n"},
                      BrokenHelper{"EndsAfterItsHello", kHelloLine},
                      BrokenHelper{"AnswersNonsenseAndIgnoresTheEnd",
                                   kHelloLine + "read request\necho nonsense\nexec sleep 600\n"}),
    [](const ::testing::TestParamInfo<BrokenHelper>& info) { return info.param.what; });

} // namespace
