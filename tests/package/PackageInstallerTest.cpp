// The self-extracting installer, run in the test sandbox: it puts the install
// folder in place with the install rules' modes and adds one all-users login
// item; it refuses anything that is not its own business or that another user
// could have changed, and leaves no half-installed folder behind.

#include "tests/package/InstallerFixture.h"
#include "tests/package/PackageLayout.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <sstream>

namespace {

using PackageInstallerTest = package::InstallerTest;

TEST_F(PackageInstallerTest, AFreshMachineGetsTheFolderAndOneAllUsersItem) {
    const auto result = runInstaller();

    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(installed(), package::expectedTree()); // and no temporary folder beside it
    EXPECT_EQ(items().size(), 1u);
    EXPECT_EQ(driverItems(), 1);
    EXPECT_NE(result.output.find("Put Zorvane Vyx Drivers in " + package::kInstallFolder),
              std::string::npos)
        << result.output;
    EXPECT_EQ(commandAndPages(), package::kCommandAndPages);
    EXPECT_EQ(unaccounted(), std::vector<std::string>{});
}

// A second run leaves the files of the install as they are (the running driver
// and its configuration live there) and only puts a missing item back; the
// last line says which of these happened.
TEST_F(PackageInstallerTest, ASecondRunKeepsTheFilesAndRepairsTheItemWithoutDuplicating) {
    const auto first = runInstaller();
    ASSERT_EQ(first.status, 0) << first.output;
    EXPECT_EQ(package::lastLine(first.output), "installed");
    testsupport::writeFile(folder() + "/Config/config.xml", "<Driver/>\n");
    const auto before = installed();

    const auto second = runInstaller();
    EXPECT_EQ(second.status, 0) << second.output;
    EXPECT_EQ(package::lastLine(second.output), "unchanged");
    EXPECT_EQ(installed(), before);
    EXPECT_EQ(items().size(), 1u);

    for (const auto& name : items()) {
        ::unlink((stage / (testsupport::kGlobalAutostart + "/" + name)).c_str());
    }
    const auto third = runInstaller();
    EXPECT_EQ(third.status, 0) << third.output;
    EXPECT_EQ(package::lastLine(third.output), "repaired");
    EXPECT_EQ(installed(), before);
    EXPECT_EQ(driverItems(), 1);
    EXPECT_EQ(testsupport::readFile(folder() + "/Config/config.xml"), "<Driver/>\n");
}

// What is there before a refused run, and what the refusal says.
struct Refusal {
    const char* name;
    bool installed;         // an install of this package is there first
    const char* user;       // empty: root
    const char* setUp;      // shell commands run on the stage beforehand (in $STAGE)
    const char* beforehand; // shell commands run in the sandbox before the installer
    const char* message;
};

class PackageInstallerRefusalTest : public PackageInstallerTest,
                                    public ::testing::WithParamInterface<Refusal> {};

TEST_P(PackageInstallerRefusalTest, ChangesNothing) {
    const auto& param = GetParam();
    if (param.installed) {
        ASSERT_TRUE(plantPackage());
    }
    ASSERT_TRUE(onStage(param.setUp));
    const auto before = installed();

    const auto result = runInstaller({{}, param.user, param.beforehand, "true"});

    EXPECT_NE(result.status, 0) << result.output;
    EXPECT_NE(result.output.find(param.message), std::string::npos) << result.output;
    EXPECT_EQ(installed(), before);
    EXPECT_EQ(items(), std::vector<std::string>{});
    EXPECT_EQ(unaccounted(), std::vector<std::string>{});
}

const char* const kUninstallCommand = ".run\" -- --uninstall";

INSTANTIATE_TEST_SUITE_P(
    Cases, PackageInstallerRefusalTest,
    ::testing::Values(Refusal{"NotRoot", false, "nobody", "true", "true", "must be run as root"},
                      Refusal{"AFolderOfSomeoneElse", false, "",
                              "mkdir -p 'Applications/Zorvane Vyx Drivers' && "
                              "echo mine > 'Applications/Zorvane Vyx Drivers/notes'",
                              "true", "is not an install of Zorvane Vyx Drivers"},
                      Refusal{"AFileInItsPlace", false, "",
                              "echo mine > 'Applications/Zorvane Vyx Drivers'", "true",
                              "is not an install of Zorvane Vyx Drivers"},
                      Refusal{"ALinkInItsPlace", true, "",
                              "mv 'Applications/Zorvane Vyx Drivers' elsewhere && "
                              "ln -s \"$PWD/elsewhere\" 'Applications/Zorvane Vyx Drivers'",
                              "true", "Drivers is a symbolic link; it is never followed"},
                      Refusal{"AnInstallWithChangedFiles", true, "",
                              "echo changed > 'Applications/Zorvane Vyx Drivers/install'", "true",
                              "whose files differ from this installer's"},
                      Refusal{"ARemovalCutShortNamesTheWayOut", true, "",
                              "rm -r 'Applications/Zorvane Vyx Drivers/Uninstall' "
                              "'Applications/Zorvane Vyx Drivers/LANG'",
                              "true", kUninstallCommand},
                      Refusal{"AnInstallOfAnotherUser", true, "",
                              "chown -R nobody 'Applications/Zorvane Vyx Drivers'", "true",
                              "Drivers is owned by nobody with mode 755"},
                      Refusal{"AFileOthersCanWrite", true, "",
                              "chmod o+w 'Applications/Zorvane Vyx Drivers/Corvantile.app/AppRun'",
                              "true", "AppRun is owned by root with mode 757"},
                      Refusal{"ApplicationsOfAnotherUser", false, "", "chown nobody Applications",
                              "true", "/Applications is owned by user 65534, not by root"},
                      Refusal{"AnUnwritableLoginItemFolderTakesTheFolderBack", false, "", "true",
                              "mount -o remount,bind,ro /etc/xdg/autostart", "was removed again"}),
    [](const auto& info) { return std::string(info.param.name); });

// A user's copy of the package's files in an /Applications that is not root's
// alone. Its install is a FIFO that feeds the checksum the real program and is
// then swapped for one that notes who ran it, as a racing user would.
struct UnsafeApplications {
    const char* name;
    const char* plantedIn;  // the folder of the stage that holds Applications/<the copy>
    const char* makeUnsafe; // shell commands run in the sandbox beforehand
    const char* message;
};

class PackageInstallerUnsafeApplicationsTest
    : public PackageInstallerTest,
      public ::testing::WithParamInterface<UnsafeApplications> {
protected:
    // Plants the copy; the shell commands that start its swapper in the sandbox.
    std::string plant(const std::string& root) {
        EXPECT_TRUE(plantPackage(root));
        const std::string copy = root + "/Applications/" + package::kFolderName;
        testsupport::writeFile(stage / "marker-install",
                               "#!/bin/sh\nid -u > '" + (stage / "ran") + "'\n", 0755);
        EXPECT_TRUE(onStage("mv '" + copy + "/install' real-install && mkfifo '" + copy +
                            "/install' && chown -R nobody '" + copy + "'"));
        return "( exec 3>'" + (stage / copy) + "/install' && cat \"$STAGE/real-install\" >&3 && " +
               "mv \"$STAGE/marker-install\" '" + (stage / copy) + "/install' ) " +
               ">/dev/null 2>&1 & swapper=$!";
    }
};

TEST_P(PackageInstallerUnsafeApplicationsTest, RefusesAndRunsNothingOfTheUsersCopy) {
    const auto& param = GetParam();
    const auto swapper = plant(param.plantedIn);
    const auto copy = stage / (std::string(param.plantedIn) + "/Applications");
    const auto copyBefore = package::treeOf(copy);

    const auto result = runInstaller(
        {{}, "", param.makeUnsafe + std::string("\n") + swapper, "kill $swapper 2>/dev/null"});

    EXPECT_EQ(result.status, 1) << result.output;
    EXPECT_NE(result.output.find(param.message), std::string::npos) << result.output;
    EXPECT_FALSE(testsupport::exists(stage / "ran")) << testsupport::readFile(stage / "ran");
    EXPECT_EQ(package::treeOf(copy), copyBefore);
    EXPECT_EQ(items(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PackageInstallerUnsafeApplicationsTest,
    ::testing::Values(UnsafeApplications{"ALinkToAUsersFolder", "elsewhere",
                                         "umount /Applications && rmdir /Applications && "
                                         "ln -s \"$STAGE/elsewhere/Applications\" /Applications",
                                         "/Applications is a symbolic link; it is never followed"},
                      UnsafeApplications{"OpenToAllWithTheStickyBit", ".",
                                         "chmod 1777 /Applications",
                                         "/Applications can be written by users other than root"}),
    [](const auto& info) { return std::string(info.param.name); });

// Another user in the way of the extraction: a TMPDIR of theirs (where they
// could move root's folder aside and put theirs in its place) or folders made
// beforehand at the names an extraction once took (the process ids in this
// sandbox are small). Root extracts elsewhere, into a folder it alone made.
struct Extraction {
    const char* name;
    const char* beforehand; // shell commands run in the sandbox before the installer
};

class PackageInstallerExtractionTest : public PackageInstallerTest,
                                       public ::testing::WithParamInterface<Extraction> {};

TEST_P(PackageInstallerExtractionTest, InstallsFromAFolderOnlyRootCouldHaveMade) {
    ASSERT_TRUE(onStage("mkdir users && chown nobody users"));

    const auto result = runInstaller({{}, "", GetParam().beforehand, "true"});

    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(installed(), package::expectedTree());
    EXPECT_EQ(driverItems(), 1);
    EXPECT_EQ(testsupport::listFolder(stage / "users"), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PackageInstallerExtractionTest,
    ::testing::Values(Extraction{"ATMPDIROfAnotherUser", "export TMPDIR=\"$STAGE/users\""},
                      Extraction{"FoldersMadeAtTheOldNames",
                                 "setpriv --reuid=65534 --regid=65534 --clear-groups sh -c "
                                 "'for pid in $(seq 1 500); do mkdir /tmp/selfgz$pid; done'"}),
    [](const auto& info) { return std::string(info.param.name); });

std::vector<std::string> linesStartingWith(const std::string& output, const std::string& prefix) {
    std::vector<std::string> result;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        if (line.compare(0, prefix.size(), prefix) == 0) {
            result.push_back(line);
        }
    }
    std::sort(result.begin(), result.end());
    result.erase(std::unique(result.begin(), result.end()), result.end());
    return result;
}

// The install rules' modes, and 0755 for an all-users folder that install has
// to make, whatever the umask of the administrator who runs the installer.
class PackageInstallerUmaskTest : public PackageInstallerTest,
                                  public ::testing::WithParamInterface<const char*> {};

TEST_P(PackageInstallerUmaskTest, EveryModeFollowsTheInstallRules) {
    const auto result =
        runInstaller({{},
                      "",
                      "umount /etc/xdg/autostart && rm -rf /etc/xdg/autostart && umask " +
                          std::string(GetParam()),
                      "find /etc/xdg/autostart -printf 'autostart %m %y\\n'"});

    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(installed(), package::expectedTree());
    EXPECT_EQ(linesStartingWith(result.output, "autostart "),
              (std::vector<std::string>{"autostart 644 f", "autostart 755 d"}))
        << result.output;
}

INSTANTIATE_TEST_SUITE_P(Cases, PackageInstallerUmaskTest, ::testing::Values("000", "077"),
                         [](const auto& info) { return std::string("Umask") + info.param; });

// A killed run leaves its temporary folder beside the install folder; the
// next run removes its own (root's, named as it names them), and nothing else.
TEST_F(PackageInstallerTest, TheNextRunRemovesTheTemporaryFolderOfAKilledRun) {
    const std::string temporary = "Applications/.Zorvane Vyx Drivers.";
    testsupport::writeFile(stage / (temporary + "Ab12Cd/install"), "half copied", 0755);
    testsupport::writeFile(stage / (temporary + "Xy34Zw/notes"), "a user's");
    testsupport::writeFile(stage / (temporary + "old/notes"), "root's, named otherwise");
    ASSERT_TRUE(onStage("chown -R nobody '" + temporary + "Xy34Zw'"));

    const auto result = runInstaller();

    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(testsupport::listFolder(stage / "Applications"),
              (std::vector<std::string>{".Zorvane Vyx Drivers.Xy34Zw", ".Zorvane Vyx Drivers.old",
                                        package::kFolderName}));
}

} // namespace
