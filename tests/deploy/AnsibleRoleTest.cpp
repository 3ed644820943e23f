// The Ansible role, run by ansible-playbook itself against throw-away machines
// that it reaches through chroot (tools/sandbox/with-hosts), with the Debian
// package and with the self-extracting installer: it converges, reports
// changed only when it changed something (or would, in check mode), and a
// broken machine fails alone.

#include "TestSupport.h"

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
    // options; `around` runs before and after it in the sandbox, beside the
    // machines.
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
             TEST_PLAYBOOK, "-e", "zorvane_vyx_drivers_state=" + state, "-e",
             "zorvane_vyx_drivers_package=" + package});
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

    step = play(both, "absent", package);
    for (const auto& name : both) {
        EXPECT_GT(changed(step)[name], 0) << step.output;
        EXPECT_EQ(0, failed(step, name)) << step.output;
        expectGone(name);
    }
    step = play(both, "absent", package);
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

TEST_F(AnsibleRoleTest, ADriverThatWillNotStopFailsItsMachineWithTheOutcome) {
    const std::vector<std::string> machines{"one", "two"};
    play(machines, "present", TEST_RUN_PACKAGE);
    ASSERT_TRUE(installed("one"));

    // The driver keeps running on one machine, and says which process it is.
    const std::string root = machine("one", "root");
    const std::string pidFile = stage / "driver.pid";
    const Around driver{"chroot '" + root + "' '" + testsupport::kBundle +
                            "/AppRun' --ignore-interrupt & echo $! > '" + pidFile + "'; sleep 1",
                        "kill -TERM $(cat '" + pidFile + "')"};
    const auto step = play(machines, "absent", TEST_RUN_PACKAGE, {}, driver);
    const std::string pid = testsupport::readFile(stage / "driver.pid");
    ASSERT_FALSE(pid.empty());
    EXPECT_EQ(1, failed(step, "one")) << step.output;
    EXPECT_NE(std::string::npos, step.output.find(pid.substr(0, pid.find('\n')))) << step.output;
    EXPECT_EQ(0, failed(step, "two")) << step.output;
    expectGone("two");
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
