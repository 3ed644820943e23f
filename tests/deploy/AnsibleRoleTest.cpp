// The Ansible role, run by ansible-playbook itself against throw-away machines
// that it reaches through chroot (tools/sandbox/with-hosts), with the Debian
// package and with the self-extracting installer: it converges, reports
// changed only when it changed something (or would, in check mode, with a
// diff), a broken machine fails alone, and so does one whose removal leaves a
// driver running. ansible-lint passes it.

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>
#include <regex>
#include <sstream>

namespace {

using testsupport::TempDir;

const std::string kFolder = "Applications/Zorvane Vyx Drivers";

// The counts of one machine's line in the play recap.
using Recap = std::map<std::string, std::map<std::string, int>>;

Recap recapOf(const std::string& output) {
    Recap recap;
    const std::regex line(R"(^(\S+)\s+:\s+((?:\w+=\d+\s*)+)$)");
    const std::regex count(R"((\w+)=(\d+))");
    std::istringstream lines(output);
    for (std::string text; std::getline(lines, text);) {
        std::smatch host;
        if (!std::regex_match(text, host, line)) {
            continue;
        }
        const std::string counts = host[2];
        for (std::sregex_iterator it(counts.begin(), counts.end(), count), end; it != end; ++it) {
            recap[host[1]][(*it)[1]] = std::stoi((*it)[2]);
        }
    }
    return recap;
}

struct Around {
    std::string before = "true";
    std::string after = "true";
};

struct Play {
    Recap recap;
    std::string output;
};

class AnsibleRoleTest : public ::testing::Test {
protected:
    void SetUp() override { ::chmod(stage.path().c_str(), 0755); }

    // One ansible-playbook run of the role on `machines`, with `extra`
    // options (and the package, unless it is empty); `around` runs before and
    // after it in the sandbox, beside the machines.
    Play play(const std::vector<std::string>& machines, const std::string& state,
              const std::string& package, const std::vector<std::string>& extra = {},
              const Around& around = {}) {
        std::vector<std::string> command{TEST_WITH_HOSTS, stage / "hosts"};
        command.insert(command.end(), machines.begin(), machines.end());
        command.insert(
            command.end(),
            {"--", "/bin/sh", "-c",
             around.before + " && \"$@\" 2>&1; status=$?; " + around.after + "; exit $status",
             "play", "env", "ANSIBLE_NOCOLOR=1", "ANSIBLE_HOST_KEY_CHECKING=0",
             "ANSIBLE_LOCALHOST_WARNING=0", "ansible-playbook", "-i", stage / "hosts/inventory",
             TEST_PLAYBOOK, "-e", "zorvane_vyx_drivers_state=" + state});
        if (!package.empty()) {
            command.insert(command.end(), {"-e", "zorvane_vyx_drivers_package=" + package});
        }
        command.insert(command.end(), extra.begin(), extra.end());
        const auto result = testsupport::runSandboxed(stage.path(), command, "", 600);
        return {recapOf(result.output), result.output};
    }

    std::string machine(const std::string& name, const std::string& path) const {
        return stage / ("hosts/" + name + "/" + path);
    }

    // The driver's items on a machine: entries whose program is the bundle's AppRun.
    int driverItems(const std::string& name) const {
        int count = 0;
        for (const auto& entry : testsupport::listFolder(machine(name, "xdg-autostart"))) {
            const auto body = testsupport::readFile(machine(name, "xdg-autostart/" + entry));
            count += body.find(testsupport::kBundle + "/AppRun") != std::string::npos;
        }
        return count;
    }

    bool installed(const std::string& name) const {
        return testsupport::exists(machine(name, kFolder + "/Uninstall"));
    }

    // Nothing of the package is left on the machine: no folder, no item.
    void expectGone(const std::string& name) const {
        EXPECT_FALSE(testsupport::exists(machine(name, kFolder))) << name;
        EXPECT_EQ(0, driverItems(name)) << name;
    }

    void deleteItems(const std::string& name) const {
        for (const auto& entry : testsupport::listFolder(machine(name, "xdg-autostart"))) {
            ::unlink(machine(name, "xdg-autostart/" + entry).c_str());
        }
    }

    TempDir stage;
};

// changed=N of each machine, to compare against what a step must report.
std::map<std::string, int> changed(const Play& play) {
    std::map<std::string, int> counts;
    for (const auto& [host, values] : play.recap) {
        counts[host] = values.at("changed");
    }
    return counts;
}

int failed(const Play& play, const std::string& host) {
    return play.recap.count(host) ? play.recap.at(host).at("failed") : -1;
}

// Each package kind goes through the same life on two machines.
class AnsibleLifeTest : public AnsibleRoleTest,
                        public ::testing::WithParamInterface<const char*> {};

TEST_P(AnsibleLifeTest, ConvergesRepairsAndRemovesTruthfully) {
    const std::string package = GetParam();
    const std::vector<std::string> both{"one", "two"};

    auto step = play(both, "present", package, {"--check"});
    ASSERT_EQ(2u, step.recap.size()) << step.output;
    EXPECT_GT(changed(step)["one"], 0) << step.output;
    EXPECT_EQ(0, failed(step, "one")) << step.output;
    EXPECT_FALSE(installed("one"));
    EXPECT_EQ(0, driverItems("one"));

    step = play(both, "present", package);
    for (const auto& name : both) {
        EXPECT_GT(changed(step)[name], 0) << step.output;
        EXPECT_EQ(0, failed(step, name)) << step.output;
        EXPECT_TRUE(installed(name)) << name;
        EXPECT_EQ(1, driverItems(name)) << name;
    }

    step = play(both, "present", package);
    EXPECT_EQ((std::map<std::string, int>{{"one", 0}, {"two", 0}}), changed(step)) << step.output;

    deleteItems("one");
    step = play(both, "present", package, {"--check"});
    EXPECT_EQ((std::map<std::string, int>{{"one", 1}, {"two", 0}}), changed(step)) << step.output;
    EXPECT_EQ(0, driverItems("one"));
    step = play(both, "present", package);
    EXPECT_EQ((std::map<std::string, int>{{"one", 1}, {"two", 0}}), changed(step)) << step.output;
    EXPECT_EQ(1, driverItems("one"));

    // Removal needs no package: nothing is copied.
    step = play(both, "absent", "", {"--check"});
    EXPECT_EQ((std::map<std::string, int>{{"one", 1}, {"two", 1}}), changed(step)) << step.output;
    EXPECT_TRUE(installed("one"));
    step = play(both, "absent", "");
    for (const auto& name : both) {
        EXPECT_GT(changed(step)[name], 0) << step.output;
        EXPECT_EQ(0, failed(step, name)) << step.output;
        expectGone(name);
    }
    step = play(both, "absent", "");
    EXPECT_EQ((std::map<std::string, int>{{"one", 0}, {"two", 0}}), changed(step)) << step.output;
}

INSTANTIATE_TEST_SUITE_P(Packages, AnsibleLifeTest,
                         ::testing::Values(TEST_DEB_PACKAGE, TEST_RUN_PACKAGE));

TEST_F(AnsibleRoleTest, ABrokenMachineFailsAloneAndTheOthersConverge) {
    const std::vector<std::string> machines{"one", "two", "broken"};
    testsupport::writeFile(machine("broken", kFolder + "/notes.txt"), "someone else's\n");

    const auto step = play(machines, "present", TEST_RUN_PACKAGE);
    EXPECT_EQ(1, failed(step, "broken")) << step.output;
    EXPECT_EQ("someone else's\n", testsupport::readFile(machine("broken", kFolder + "/notes.txt")));
    EXPECT_EQ(0, driverItems("broken"));
    for (const auto& name : {"one", "two"}) {
        EXPECT_EQ(0, failed(step, name)) << step.output;
        EXPECT_GT(changed(step)[name], 0) << step.output;
        EXPECT_EQ(1, driverItems(name)) << name;
    }
}

// A frozen driver (SIGSTOP) does not end on SIGINT. The package's own removal
// goes on with it running, and apt succeeds; the role fails that machine with
// the outcome that names the process, whichever package it uses.
class AnsibleRemovalTest : public AnsibleRoleTest,
                           public ::testing::WithParamInterface<const char*> {};

TEST_P(AnsibleRemovalTest, ADriverThatWillNotStopFailsItsMachineWithTheOutcome) {
    const std::vector<std::string> machines{"one", "two"};
    const auto installing = play(machines, "present", GetParam());
    ASSERT_TRUE(installed("one")) << installing.output;

    const std::string root = machine("one", "root");
    const std::string pidFile = stage / "driver.pid";
    // Frozen once it runs the bundle's program, not while it is still chroot.
    const Around driver{"chroot '" + root + "' '" + testsupport::kBundle +
                            "/AppRun' & driver=$!; echo $driver > '" + pidFile +
                            "'; until readlink /proc/$driver/exe | grep -q '/AppRun$'; do "
                            "sleep 0.1; done; kill -STOP $driver",
                        "kill -KILL $(cat '" + pidFile + "')"};
    const auto step = play(machines, "absent", "", {}, driver);
    const std::string pid = testsupport::readFile(pidFile);
    ASSERT_FALSE(pid.empty());
    EXPECT_EQ(1, failed(step, "one")) << step.output;
    EXPECT_NE(std::string::npos, step.output.find("(process " + pid.substr(0, pid.find('\n'))))
        << step.output;
    EXPECT_FALSE(installed("one")) << step.output;
    EXPECT_EQ(0, driverItems("one"));
    EXPECT_EQ(0, failed(step, "two")) << step.output;
    expectGone("two");
}

INSTANTIATE_TEST_SUITE_P(Packages, AnsibleRemovalTest,
                         ::testing::Values(TEST_DEB_PACKAGE, TEST_RUN_PACKAGE));

// A wrong variable fails every host with Ansible's own message before
// anything is looked at or changed.
struct WrongVariable {
    std::string state;
    std::vector<std::string> extra;
    std::string message;
};

class AnsibleVariablesTest : public AnsibleRoleTest,
                             public ::testing::WithParamInterface<WrongVariable> {};

TEST_P(AnsibleVariablesTest, AWrongVariableFailsBeforeAnythingRuns) {
    const auto step = play({"one"}, GetParam().state, TEST_RUN_PACKAGE, GetParam().extra);
    EXPECT_EQ(1, failed(step, "one")) << step.output;
    EXPECT_NE(std::string::npos, step.output.find(GetParam().message)) << step.output;
    EXPECT_EQ(std::string::npos, step.output.find("TASK [zorvane_vyx_drivers : Look"))
        << step.output;
    EXPECT_FALSE(installed("one"));
}

INSTANTIATE_TEST_SUITE_P(
    Variables, AnsibleVariablesTest,
    ::testing::Values(
        WrongVariable{
            "installed", {}, "value of zorvane_vyx_drivers_state must be one of: present, absent"},
        WrongVariable{"present",
                      {"-e", "zorvane_vyx_drivers_allow_downgrade=perhaps"},
                      "zorvane_vyx_drivers_allow_downgrade"},
        WrongVariable{
            "present",
            {"-e", "zorvane_vyx_drivers_package=notes.txt"},
            "zorvane_vyx_drivers_package must be the path of the package's .deb or .run"}));

// Check mode with --diff shows the package's state and the login item as
// they are and as they would be.
class AnsibleDiffTest : public AnsibleRoleTest,
                        public ::testing::WithParamInterface<const char*> {};

TEST_P(AnsibleDiffTest, CheckModeShowsWhatWouldChange) {
    auto step = play({"one"}, "present", GetParam(), {"--check", "--diff"});
    EXPECT_NE(std::string::npos, step.output.find(R"(-    "package": "absent")")) << step.output;
    EXPECT_NE(std::string::npos, step.output.find(R"(+    "package": "Zorvane Vyx Drivers 7.0 ()"))
        << step.output;
    EXPECT_NE(std::string::npos, step.output.find(R"(+    "login item": "present")"))
        << step.output;

    play({"one"}, "present", GetParam());
    deleteItems("one");
    step = play({"one"}, "present", GetParam(), {"--check", "--diff"});
    EXPECT_NE(std::string::npos, step.output.find(R"(-    "login item": "missing")"))
        << step.output;
    EXPECT_EQ(std::string::npos, step.output.find(R"(-    "package")")) << step.output;

    step = play({"one"}, "absent", "", {"--check", "--diff"});
    EXPECT_NE(std::string::npos, step.output.find(R"(+    "package": "absent")")) << step.output;
    EXPECT_TRUE(installed("one"));
}

INSTANTIATE_TEST_SUITE_P(Packages, AnsibleDiffTest,
                         ::testing::Values(TEST_DEB_PACKAGE, TEST_RUN_PACKAGE));

// Debian's ansible-lint, default profile, over the role and the playbook, run
// from the playbook's folder (it lints nothing outside the folder it runs in);
// its caches go to a home of the test's own.
TEST(AnsibleLintTest, TheRoleAndThePlaybookPassTheDefaultProfile) {
    const TempDir home;
    const auto result = testsupport::run(
        {"env", "-C", TEST_PLAYBOOK_FOLDER, "HOME=" + home.path(), "/bin/sh", "-c",
         "exec ansible-lint --offline --nocolor roles/zorvane_vyx_drivers site.yml 2>&1"});
    EXPECT_EQ(0, result.status) << result.output;
    EXPECT_TRUE(std::regex_search(result.output, std::regex(" on [1-9][0-9]* files")))
        << result.output;
}

// /var/tmp is open to all: the host fails before the package is copied there.
TEST_F(AnsibleRoleTest, AStagingFolderOthersCanWriteFailsTheHostBeforeAnyCopy) {
    const auto step =
        play({"one"}, "present", TEST_RUN_PACKAGE, {"-e", "zorvane_vyx_drivers_staging=/var/tmp"});

    EXPECT_EQ(1, failed(step, "one")) << step.output;
    EXPECT_NE(std::string::npos, step.output.find("/var/tmp must be there, root's")) << step.output;
    EXPECT_FALSE(installed("one"));
    EXPECT_EQ(std::vector<std::string>{}, testsupport::listFolder(machine("one", "upper/var/tmp")));
}

// Another user of a machine makes, beforehand, a program of theirs at the
// name the package's copy once had in /var/tmp (open to all, so they could
// also rewrite the copy while root was about to run it). The package given
// to the role notes the folder it is run from, then runs the real package.
class AnsibleStagingTest : public AnsibleRoleTest,
                           public ::testing::WithParamInterface<std::vector<std::string>> {};

TEST_P(AnsibleStagingTest, RunsOnlyItsOwnCopyFromAFolderOfRootsAlone) {
    const std::string run = TEST_RUN_PACKAGE;
    const std::string name = run.substr(run.rfind('/') + 1);
    testsupport::makeFolders(stage / "hosts/one/home");
    ASSERT_EQ(testsupport::run({"cp", run, stage / "hosts/one/home/real.run"}).status, 0);
    testsupport::writeFile(stage / ("package/" + name),
                           "#!/bin/sh\nstat -c '%U %a %n' \"${0%/*}\" >>/root/staged\n"
                           "exec /root/real.run \"$@\"\n",
                           0755);
    const Around user{"chroot --userspec=65534:65534 '" + machine("one", "root") +
                      "' sh -c 'printf \"#!/bin/sh\\nid -u >>/root/ran\\n\" >/var/tmp/" + name +
                      " && chmod 0777 /var/tmp/" + name + "'"};

    const auto step = play({"one"}, "present", stage / ("package/" + name), GetParam(), user);

    EXPECT_EQ(0, failed(step, "one")) << step.output;
    EXPECT_EQ(GetParam().empty(), installed("one")) << step.output;
    EXPECT_FALSE(testsupport::exists(machine("one", "home/ran")))
        << testsupport::readFile(machine("one", "home/ran"));
    EXPECT_EQ("#!/bin/sh\nid -u >>/root/ran\n",
              testsupport::readFile(machine("one", "upper/var/tmp/" + name)));
    const auto staged = testsupport::readFile(machine("one", "home/staged"));
    EXPECT_TRUE(std::regex_match(
        staged, std::regex(R"((root 700 /var/cache/zorvane-vyx-drivers\.\w+\n)+)")))
        << staged;
    for (const auto& entry : testsupport::listFolder(machine("one", "upper/var/cache"))) {
        EXPECT_NE(0u, entry.rfind("zorvane-vyx-drivers.", 0)) << entry << " was left";
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, AnsibleStagingTest,
                         ::testing::Values(std::vector<std::string>{},
                                           std::vector<std::string>{"--check"}),
                         [](const auto& info) {
                             return std::string(info.param.empty() ? "Apply" : "Check");
                         });

} // namespace
