// The self-extracting installer, run in the test sandbox: it puts the install
// folder in place and adds one all-users login item; it refuses anything that
// is not its own business and leaves no half-installed folder behind.

#include "PackageLayout.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using testsupport::kGlobalAutostart;
using testsupport::TempDir;

class PackageInstallerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::chmod(stage.path().c_str(), 0755);
        testsupport::makeFolders(stage / kGlobalAutostart);
        testsupport::makeFolders(stage / "Applications");
    }

    // Runs the installer (as root unless `user` is named); its standard error
    // and output, merged.
    testsupport::RunResult runInstaller(const std::string& user = "",
                                        const std::string& beforehand = "true") {
        return testsupport::runSandboxedKeepingChanges(stage.path(), changes.path(),
                                                       {"/bin/sh", "-c",
                                                        beforehand + " && exec \"$0\" 2>&1",
                                                        testsupport::packageInstallerPath()},
                                                       user);
    }

    std::string folder() const { return stage / ("Applications/" + package::kFolderName); }
    std::vector<std::string> installed() const { return package::treeOf(stage / "Applications"); }
    std::vector<std::string> items() const {
        return testsupport::listFolder(stage / kGlobalAutostart);
    }

    // The driver's items: entries whose program is the bundle's AppRun.
    int driverItems() const {
        int count = 0;
        for (const auto& name : items()) {
            const auto body = testsupport::readFile(stage / (kGlobalAutostart + "/" + name));
            count += body.find("\nExec=\"" + package::kBundle + "/AppRun\"\n") != std::string::npos;
        }
        return count;
    }

    std::vector<std::string> unaccounted() const {
        return package::unaccountedChanges(changes.path(), {stage.path(), TEST_BUILD_DIR});
    }

    TempDir stage;
    TempDir changes;
};

TEST_F(PackageInstallerTest, AFreshMachineGetsTheFolderAndOneAllUsersItem) {
    const auto result = runInstaller();

    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(installed(), package::expectedTree()); // and no temporary folder beside it
    EXPECT_EQ(items().size(), 1u);
    EXPECT_EQ(driverItems(), 1);
    EXPECT_NE(result.output.find("Put Zorvane Vyx Drivers in " + package::kInstallFolder),
              std::string::npos)
        << result.output;
    EXPECT_EQ(unaccounted(), std::vector<std::string>{});
}

// A second run leaves the files of the install as they are (the running driver
// and its configuration live there) and only puts a missing item back.
TEST_F(PackageInstallerTest, ASecondRunKeepsTheFilesAndRepairsTheItemWithoutDuplicating) {
    ASSERT_EQ(runInstaller().status, 0);
    testsupport::writeFile(folder() + "/Config/config.xml", "<Driver/>\n");
    const auto before = installed();

    const auto second = runInstaller();
    EXPECT_EQ(second.status, 0) << second.output;
    EXPECT_EQ(installed(), before);
    EXPECT_EQ(items().size(), 1u);

    for (const auto& name : items()) {
        ::unlink((stage / (kGlobalAutostart + "/" + name)).c_str());
    }
    const auto third = runInstaller();
    EXPECT_EQ(third.status, 0) << third.output;
    EXPECT_EQ(installed(), before);
    EXPECT_EQ(driverItems(), 1);
    EXPECT_EQ(testsupport::readFile(folder() + "/Config/config.xml"), "<Driver/>\n");
}

// What is there before a refused run, and what the refusal says.
struct Refusal {
    const char* name;
    const char* user;       // empty: root
    const char* setUp;      // shell commands run on the stage beforehand (in $STAGE)
    const char* beforehand; // shell commands run in the sandbox before the installer
    const char* message;
};

class PackageInstallerRefusalTest : public PackageInstallerTest,
                                    public ::testing::WithParamInterface<Refusal> {};

TEST_P(PackageInstallerRefusalTest, ChangesNothing) {
    const auto& param = GetParam();
    ASSERT_EQ(
        testsupport::run({"sh", "-c", std::string("cd \"$0\" && ") + param.setUp, stage.path()})
            .status,
        0);
    const auto before = installed();

    const auto result = runInstaller(param.user, param.beforehand);

    EXPECT_NE(result.status, 0) << result.output;
    EXPECT_NE(result.output.find(param.message), std::string::npos) << result.output;
    EXPECT_EQ(installed(), before);
    EXPECT_EQ(items(), std::vector<std::string>{});
    EXPECT_EQ(unaccounted(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PackageInstallerRefusalTest,
    ::testing::Values(
        Refusal{"NotRoot", "nobody", "true", "true", "Administrative privileges required"},
        Refusal{"AFolderOfSomeoneElse", "",
                "mkdir -p 'Applications/Zorvane Vyx Drivers' && "
                "echo mine > 'Applications/Zorvane Vyx Drivers/notes'",
                "true", "is not an install of Zorvane Vyx Drivers"},
        Refusal{"AFileInItsPlace", "", "echo mine > 'Applications/Zorvane Vyx Drivers'", "true",
                "is not an install of Zorvane Vyx Drivers"},
        Refusal{"AnInstallWithChangedFiles", "",
                "env DESTDIR=\"$PWD\" " TEST_CMAKE " --install " TEST_BUILD_DIR
                " --prefix '/Applications/Zorvane Vyx Drivers' >/dev/null && "
                "echo changed > 'Applications/Zorvane Vyx Drivers/install'",
                "true", "whose files differ from this installer's"},
        Refusal{"AnUnwritableLoginItemFolderTakesTheFolderBack", "", "true",
                "mount -o remount,bind,ro /etc/xdg/autostart", "was removed again"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
