// The Ansible role, run by ansible-playbook itself against throw-away machines
// that it reaches through chroot (tools/sandbox/with-hosts), with the Debian
// package and with the self-extracting installer, machines of both kinds in
// the same runs: it converges, reports changed only when it changed
// something (or would, in check mode, with a diff), a broken machine fails
// alone, and so does one whose removal leaves a driver running. ansible-lint
// passes it at its strictest, and ansible-core alone runs it.

#include "tests/deploy/AnsiblePlays.h"

#include <regex>

namespace {

using deploytest::AnsibleRoleTest;
using deploytest::Around;
using deploytest::changed;
using deploytest::failed;
using deploytest::kFolder;
using deploytest::Play;
using deploytest::saidOf;
using deploytest::Step;
using testsupport::TempDir;

// The two packages, and two machines for each.
const std::vector<std::string> kKinds{"deb", "run"};
const std::map<std::string, std::string> kPackageOf{{"deb", TEST_DEB_PACKAGE},
                                                    {"run", TEST_RUN_PACKAGE}};

std::vector<std::string> machinesOfBothKinds(const std::vector<std::string>& suffixes) {
    std::vector<std::string> machines;
    for (const auto& kind : kKinds) {
        for (const auto& suffix : suffixes) {
            machines.push_back(kind + suffix);
        }
    }
    return machines;
}

class AnsibleBothPackagesTest : public AnsibleRoleTest {
protected:
    // Each machine gets the package its name begins with.
    void giveEachItsPackage(const std::vector<std::string>& machines) const {
        std::map<std::string, std::map<std::string, std::string>> variables;
        for (const auto& name : machines) {
            variables[name] = {{"zorvane_vyx_drivers_package", kPackageOf.at(name.substr(0, 3))}};
        }
        give(variables);
    }
};

// Each package goes through the same life on two machines, in the same runs.
using AnsibleLifeTest = AnsibleBothPackagesTest;

TEST_F(AnsibleLifeTest, ConvergesRepairsAndRemovesTruthfully) {
    const auto machines = machinesOfBothKinds({"-one", "-two"});
    giveEachItsPackage(machines);
    const auto run = [&](const std::string& state, const std::vector<std::string>& options = {}) {
        return plays(machines, {Step{state, options}}).front();
    };
    const auto each = [](const char* one, const char* two) {
        std::map<std::string, int> counts;
        for (const auto& kind : kKinds) {
            counts[kind + "-one"] = std::atoi(one);
            counts[kind + "-two"] = std::atoi(two);
        }
        return counts;
    };

    auto step = run("present", {"--check"});
    ASSERT_EQ(4u, step.recap.size()) << step.output;
    for (const auto& kind : kKinds) {
        EXPECT_GT(changed(step)[kind + "-one"], 0) << step.output;
        EXPECT_EQ(0, failed(step, kind + "-one")) << step.output;
        EXPECT_FALSE(installed(kind + "-one"));
        EXPECT_EQ(0, driverItems(kind + "-one"));
    }

    step = run("present");
    for (const auto& name : machines) {
        EXPECT_GT(changed(step)[name], 0) << step.output;
        EXPECT_EQ(0, failed(step, name)) << step.output;
        EXPECT_TRUE(installed(name)) << name;
        EXPECT_EQ(1, driverItems(name)) << name;
    }

    step = run("present");
    EXPECT_EQ(each("0", "0"), changed(step)) << step.output;

    for (const auto& kind : kKinds) {
        deleteItems(kind + "-one");
    }
    step = run("present", {"--check"});
    EXPECT_EQ(each("1", "0"), changed(step)) << step.output;
    for (const auto& kind : kKinds) {
        EXPECT_EQ(0, driverItems(kind + "-one"));
    }
    step = run("present");
    EXPECT_EQ(each("1", "0"), changed(step)) << step.output;
    for (const auto& kind : kKinds) {
        EXPECT_EQ(1, driverItems(kind + "-one"));
    }

    // Removal needs no package: nothing is copied.
    step = run("absent", {"--check"});
    EXPECT_EQ(each("1", "1"), changed(step)) << step.output;
    for (const auto& kind : kKinds) {
        EXPECT_TRUE(installed(kind + "-one"));
    }
    step = run("absent");
    for (const auto& name : machines) {
        EXPECT_GT(changed(step)[name], 0) << step.output;
        EXPECT_EQ(0, failed(step, name)) << step.output;
        expectGone(name);
    }
    step = run("absent");
    EXPECT_EQ(each("0", "0"), changed(step)) << step.output;
}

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

// A frozen driver (SIGSTOP) does not end on SIGINT. Check mode names it as
// the driver that would not stop and changes nothing. The package's own
// removal goes on with it running, and apt succeeds; the role fails that
// machine with the outcome that names the process, whichever package it uses.
using AnsibleRemovalTest = AnsibleBothPackagesTest;

TEST_F(AnsibleRemovalTest, ADriverThatWillNotStopFailsItsMachineWithTheOutcome) {
    const auto machines = machinesOfBothKinds({"-one", "-two"});
    giveEachItsPackage(machines);
    const auto installing = plays(machines, {Step{"present", {}}}).front();
    for (const auto& kind : kKinds) {
        ASSERT_TRUE(installed(kind + "-one")) << installing.output;
    }

    const auto steps = plays(machines, {Step{"absent", {"--check", "--diff"}}, Step{"absent", {}}},
                             frozenDrivers({"deb-one", "run-one"}));
    const auto& preview = steps[0];
    const auto& removal = steps[1];
    for (const auto& kind : kKinds) {
        const std::string one = kind + "-one";
        const std::string two = kind + "-two";
        const std::string pid = frozenPid(one);
        ASSERT_FALSE(pid.empty());
        const std::string previewed = saidOf(preview.output, one);
        EXPECT_EQ(0, failed(preview, one)) << preview.output;
        EXPECT_NE(std::string::npos, previewed.find("-        \"process " + pid + "\""))
            << previewed;
        EXPECT_NE(std::string::npos,
                  previewed.find("+        \"driver " + pid + ": it is stopped (SIGSTOP)"))
            << previewed;
        // Ansible prints a warning on standard error, without the host's name,
        // and not always beside the host's result: it is found by the pid.
        EXPECT_NE(std::string::npos,
                  preview.output.find("the removal would not be complete: driver " + pid +
                                      ": it is stopped"))
            << preview.output;

        EXPECT_EQ(1, failed(removal, one)) << removal.output;
        EXPECT_NE(std::string::npos, saidOf(removal.output, one).find("(process " + pid))
            << removal.output;
        EXPECT_FALSE(installed(one)) << removal.output;
        EXPECT_EQ(0, driverItems(one));
        EXPECT_EQ(0, failed(removal, two)) << removal.output;
        expectGone(two);
    }
    // Only the machines with a frozen driver are warned about, once each.
    std::size_t warnings = 0;
    for (auto at = preview.output.find("would not be complete"); at != std::string::npos;
         at = preview.output.find("would not be complete", at + 1)) {
        ++warnings;
    }
    EXPECT_EQ(warnings, kKinds.size()) << preview.output;
}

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

// Check mode with --diff shows, for each machine, the package's state and
// the login item as they are and as they would be.
using AnsibleDiffTest = AnsibleBothPackagesTest;

TEST_F(AnsibleDiffTest, CheckModeShowsWhatWouldChange) {
    const std::vector<std::string> machines = kKinds;
    giveEachItsPackage(machines);
    const auto run = [&](const std::string& state, const std::vector<std::string>& options) {
        return plays(machines, {Step{state, options}}).front();
    };

    auto step = run("present", {"--check", "--diff"});
    for (const auto& name : machines) {
        const auto said = saidOf(step.output, name);
        EXPECT_NE(std::string::npos, said.find(R"(-    "package": "absent")")) << said;
        EXPECT_NE(std::string::npos, said.find(R"(+    "package": "Zorvane Vyx Drivers 7.0 ()"))
            << said;
        EXPECT_NE(std::string::npos, said.find(R"(+    "login item": "present")")) << said;
    }

    run("present", {});
    for (const auto& name : machines) {
        deleteItems(name);
    }
    step = run("present", {"--check", "--diff"});
    for (const auto& name : machines) {
        const auto said = saidOf(step.output, name);
        EXPECT_NE(std::string::npos, said.find(R"(-    "login item": "missing")")) << said;
        EXPECT_EQ(std::string::npos, said.find(R"(-    "package")")) << said;
    }

    step = run("absent", {"--check", "--diff"});
    for (const auto& name : machines) {
        const auto said = saidOf(step.output, name);
        EXPECT_NE(std::string::npos, said.find(R"(+    "package": "absent")")) << said;
        EXPECT_TRUE(installed(name));
    }
}

// Debian's ansible-lint over the role and the playbook, run from the
// playbook's folder (it lints nothing outside the folder it runs in), with
// its configuration there: every rule, the opt-in ones too (only-builtins
// among them), warnings counted as errors. Its caches go to a home of the
// test's own.
TEST(AnsibleLintTest, TheRoleAndThePlaybookPassEveryRuleStrictly) {
    const TempDir home;
    const auto result = testsupport::run(
        {"env", "-C", TEST_PLAYBOOK_FOLDER, "HOME=" + home.path(), "PYTHONDONTWRITEBYTECODE=1",
         "/bin/sh", "-c", "exec ansible-lint --nocolor roles/zorvane_vyx_drivers site.yml 2>&1"});
    EXPECT_EQ(0, result.status) << result.output;
    EXPECT_TRUE(std::regex_search(result.output, std::regex(" on [1-9][0-9]* files")))
        << result.output;
    const auto config = testsupport::readFile(std::string(TEST_PLAYBOOK_FOLDER) + "/.ansible-lint");
    for (const char* rule : {"only-builtins", "no-same-owner", "empty-string-compare"}) {
        EXPECT_NE(std::string::npos, config.find(std::string("  - ") + rule)) << config;
    }
    EXPECT_NE(std::string::npos, config.find("strict: true")) << config;
}

// A controller with ansible-core alone, no collection installed: every task
// of the role resolves. The playbook's syntax check resolves each action of
// the tasks it loads, and the role's tasks are one file that includes none.
TEST(AnsibleCoreTest, TheRoleNeedsNoCollection) {
    const std::string tasks =
        std::string(TEST_PLAYBOOK_FOLDER) + "/roles/zorvane_vyx_drivers/tasks";
    ASSERT_EQ(std::vector<std::string>{"main.yml"}, testsupport::listFolder(tasks));
    EXPECT_EQ(std::string::npos, testsupport::readFile(tasks + "/main.yml").find("include_"));
    const TempDir home;
    const auto result =
        testsupport::run({"env", "-C", TEST_PLAYBOOK_FOLDER, "HOME=" + home.path(),
                          "PYTHONDONTWRITEBYTECODE=1", "ANSIBLE_COLLECTIONS_SCAN_SYS_PATH=false",
                          "ANSIBLE_COLLECTIONS_PATH=" + home.path(), "/bin/sh", "-c",
                          "exec ansible-playbook -i localhost, --syntax-check site.yml "
                          "-e zorvane_vyx_drivers_package=x.deb 2>&1"});
    EXPECT_EQ(0, result.status) << result.output;
    EXPECT_EQ(std::string::npos, result.output.find("couldn't resolve")) << result.output;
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
// Check mode copies nothing and runs nothing of the package.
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

    const bool applied = GetParam().empty();
    EXPECT_EQ(0, failed(step, "one")) << step.output;
    EXPECT_EQ(applied, installed("one")) << step.output;
    EXPECT_FALSE(testsupport::exists(machine("one", "home/ran")))
        << testsupport::readFile(machine("one", "home/ran"));
    EXPECT_EQ("#!/bin/sh\nid -u >>/root/ran\n",
              testsupport::readFile(machine("one", "upper/var/tmp/" + name)));
    const auto staged = testsupport::readFile(machine("one", "home/staged"));
    if (applied) {
        EXPECT_TRUE(std::regex_match(
            staged, std::regex(R"((root 700 /var/cache/zorvane-vyx-drivers\.\w+\n)+)")))
            << staged;
    } else {
        EXPECT_EQ("", staged) << "check mode ran the package";
    }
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
