// The role's upgrade from this build's version to the next one, built from
// the same tree, on machines of both packages in one run: where a driver
// cannot be stopped for the upgrade (frozen with SIGSTOP), the machine fails
// with the outcome as its message, as a removal does, and the others are
// upgraded. The Debian package's upgrade goes on with the old driver running
// (its prerm reports and goes on); the self-extracting installer refuses.

#include "tests/deploy/AnsiblePlays.h"

namespace {

using deploytest::AnsibleRoleTest;
using deploytest::failed;
using deploytest::saidOf;
using deploytest::Step;

using AnsibleUpgradeTest = AnsibleRoleTest;

TEST_F(AnsibleUpgradeTest, AnUpgradeThatLeavesTheOldDriverRunningFailsItsMachine) {
    const std::vector<std::string> machines{"deb-one", "deb-two", "run-one", "run-two"};
    std::map<std::string, std::map<std::string, std::string>> variables;
    for (const auto& name : machines) {
        const bool deb = name.rfind("deb", 0) == 0;
        variables[name] = {
            {"zorvane_vyx_drivers_package", deb ? TEST_DEB_PACKAGE : TEST_RUN_PACKAGE},
            {"upgrade_package", deb ? TEST_OTHER_DEB : TEST_OTHER_RUN}};
    }
    give(variables);
    const auto installing = plays(machines, {Step{"present", {}}}).front();
    ASSERT_TRUE(installed("deb-one") && installed("run-one")) << installing.output;

    const auto upgrade =
        plays(machines,
              {Step{"present", {"-e", "zorvane_vyx_drivers_package={{ upgrade_package }}"}}},
              frozenDrivers({"deb-one", "run-one"}))
            .front();

    const std::string upgraded = "# Zorvane Vyx Drivers " TEST_OTHER_VERSION;
    const std::string debPid = frozenPid("deb-one");
    const std::string runPid = frozenPid("run-one");
    ASSERT_FALSE(debPid.empty() || runPid.empty());
    // apt upgraded the package; its driver of the version replaced runs on.
    EXPECT_EQ(1, failed(upgrade, "deb-one")) << upgrade.output;
    EXPECT_NE(std::string::npos,
              saidOf(upgrade.output, "deb-one")
                  .find("drivers of the version it replaced still run: process " + debPid))
        << upgrade.output;
    EXPECT_EQ(upgraded, installedVersion("deb-one"));
    // The installer left the install as it was, naming the driver.
    EXPECT_EQ(1, failed(upgrade, "run-one")) << upgrade.output;
    EXPECT_NE(std::string::npos, saidOf(upgrade.output, "run-one").find("(process " + runPid + ")"))
        << upgrade.output;
    EXPECT_EQ("# Zorvane Vyx Drivers " TEST_VERSION, installedVersion("run-one"));
    for (const auto& name : {"deb-two", "run-two"}) {
        EXPECT_EQ(0, failed(upgrade, name)) << upgrade.output;
        EXPECT_EQ(upgraded, installedVersion(name));
        EXPECT_EQ(1, driverItems(name));
    }
}

} // namespace
