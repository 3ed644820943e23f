// The installer's options after makeself's "--": usage, --check, which changes
// nothing and tells by its status whether the package is installed complete,
// and --uninstall, which removes the package also when its install is damaged
// or partly removed. Before "--", the archive's own options that would keep
// its extraction or put the install elsewhere are refused.

#include "tests/package/InstallerFixture.h"
#include "tests/package/PackageLayout.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

const char* const kFixedFolder = "the install folder is fixed: /Applications/Zorvane Vyx Drivers.";

struct Usage {
    const char* name;
    const char* user; // empty: root
    std::vector<std::string> args;
    int status;
    const char* says;
    std::vector<std::string> bundleOptions = {}; // before "--"
};

class InstallerUsageTest : public package::InstallerTest,
                           public ::testing::WithParamInterface<Usage> {};

TEST_P(InstallerUsageTest, ChangesNothing) {
    const auto& param = GetParam();

    const auto result = runInstaller({param.args, param.user, "true", "true", param.bundleOptions});

    EXPECT_EQ(result.status, param.status) << result.output;
    EXPECT_NE(result.output.find(param.says), std::string::npos) << result.output;
    EXPECT_EQ(installed(), std::vector<std::string>{});
    EXPECT_EQ(items(), std::vector<std::string>{});
    EXPECT_EQ(commandAndPages(), std::vector<std::string>{});
    EXPECT_EQ(unaccounted(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InstallerUsageTest,
    ::testing::Values(Usage{"UnknownOption", "", {"--force"}, 2, "unknown option: --force"},
                      Usage{"TwoOptions", "", {"--check", "--uninstall"}, 2, "one option at most"},
                      Usage{"Help", "", {"--help"}, 0, "--uninstall  remove the package"},
                      Usage{"ShortHelp", "", {"-h"}, 0, "--check      change nothing"},
                      Usage{"HelpForAnyUser", "nobody", {"--help"}, 0, "Run as root"},
                      Usage{"KeepTheExtraction", "", {}, 2, "--keep is not taken", {"--keep"}},
                      Usage{"ExtractOnly", "", {}, 2, "--noexec is not taken", {"--noexec"}},
                      Usage{"ExtractOnlyIntoAFolder",
                            "",
                            {},
                            2,
                            "--noexec is not taken",
                            {"--noexec", "--target", "/var/tmp/unpacked"}},
                      Usage{"ExtractIntoAFolder",
                            "",
                            {},
                            2,
                            "--target is not taken",
                            {"--target", "/var/tmp/unpacked"}},
                      Usage{"ExtractIntoAFolderJoined",
                            "",
                            {},
                            2,
                            "--target is not taken",
                            {"--target=/var/tmp/unpacked"}},
                      Usage{"Prefix", "", {}, 2, kFixedFolder, {"--prefix=/opt/zv"}},
                      Usage{"PrefixApart", "", {}, 2, kFixedFolder, {"--prefix", "/opt/zv"}},
                      Usage{
                          "PrefixForAnyUser", "nobody", {}, 2, kFixedFolder, {"--prefix=/opt/zv"}},
                      Usage{"PrefixAfterTheSeparator", "", {"--prefix=/opt/zv"}, 2, kFixedFolder}),
    [](const auto& info) { return std::string(info.param.name); });

// What the machine holds (after an install, when `installed`, and the changes
// made on the stage), and what --check says about it.
struct CheckCase {
    const char* name;
    bool installed;
    std::string damage; // shell commands run on the stage (in its folder)
    int status;
    const char* says;
};

class InstallerCheckTest : public package::InstallerTest,
                           public ::testing::WithParamInterface<CheckCase> {};

TEST_P(InstallerCheckTest, TellsTheStateAndChangesNothing) {
    const auto& param = GetParam();
    if (param.installed) {
        ASSERT_EQ(runInstaller().status, 0);
    }
    ASSERT_TRUE(onStage(param.damage));
    const auto before = installed();
    const auto itemsBefore = items();

    const auto result = runWithOptions({"--check"});

    EXPECT_EQ(result.status, param.status) << result.output;
    EXPECT_NE(result.output.find(param.says), std::string::npos) << result.output;
    EXPECT_EQ(installed(), before);
    EXPECT_EQ(items(), itemsBefore);
    EXPECT_EQ(unaccounted(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InstallerCheckTest,
    ::testing::Values(
        CheckCase{"NothingInstalled", false, "true", 1, "Zorvane Vyx Drivers is not installed."},
        CheckCase{"Complete", true, "true", 0, "Zorvane Vyx Drivers is installed complete."},
        CheckCase{"ItemDeleted", true, "rm " + testsupport::kGlobalAutostart + "/*", 4,
                  "the driver's all-users login item is missing"},
        CheckCase{"ItemDisabled", true,
                  "echo Hidden=true >>" + testsupport::kGlobalAutostart + "/Corvantile.desktop", 6,
                  "its all-users login item is disabled (Hidden=true)"},
        CheckCase{"ModeChanged", true, "chmod 0700 'Applications/Zorvane Vyx Drivers/LANG'", 4,
                  "Drivers/LANG has mode, owner and type 700 0:0 d instead of 755 0:0 d"},
        CheckCase{"OwnerChanged", true, "chown 65534 'Applications/Zorvane Vyx Drivers/install'", 4,
                  "Drivers/install is owned by nobody with mode 755"},
        CheckCase{"PartlyRemoved", true, "rm -r 'Applications/Zorvane Vyx Drivers/Corvantile.app'",
                  4, "Drivers/Corvantile.app/AppRun is missing"}),
    [](const auto& info) { return std::string(info.param.name); });

// The command on the PATH and its manual pages changed after an install, as
// the installer sees them (run in the sandbox before --check): --check finds
// it, and installing again puts them back.
struct CommandDamage {
    const char* name;
    const char* damage;
    const char* says;
};

class InstallerCommandCheckTest : public package::InstallerTest,
                                  public ::testing::WithParamInterface<CommandDamage> {};

TEST_P(InstallerCommandCheckTest, FindsItAndAnInstallPutsThemBack) {
    ASSERT_EQ(runInstaller().status, 0);

    const auto check = runInstaller({{"--check"}, "", GetParam().damage, "true"});
    const auto repair = runInstaller();
    const auto again = runWithOptions({"--check"});

    EXPECT_EQ(check.status, 4) << check.output;
    EXPECT_NE(check.output.find(GetParam().says), std::string::npos) << check.output;
    EXPECT_EQ(package::lastLine(repair.output), "repaired") << repair.output;
    EXPECT_EQ(again.status, 0) << again.output;
    EXPECT_EQ(commandAndPages(), package::kCommandAndPages);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InstallerCommandCheckTest,
    ::testing::Values(
        CommandDamage{"CommandDeleted", "rm /usr/bin/zorvane-vyx-drivers",
                      "/usr/bin/zorvane-vyx-drivers is missing"},
        CommandDamage{"CommandOpenToAll", "chmod 0777 /usr/bin/zorvane-vyx-drivers",
                      "/usr/bin/zorvane-vyx-drivers has mode and owner 777 0:0 instead of 755 0:0"},
        CommandDamage{"PageChanged", "echo other >/usr/share/man/man8/zorvane-vyx-drivers.8.gz",
                      "/usr/share/man/man8/zorvane-vyx-drivers.8.gz has other contents"}),
    [](const auto& info) { return std::string(info.param.name); });

// A run over an install whose item an administrator disabled keeps it so,
// and --uninstall removes it.
class InstallerDisabledItemTest : public package::InstallerTest {};

TEST_F(InstallerDisabledItemTest, IsKeptByARunAndRemovedByTheUninstall) {
    ASSERT_EQ(runInstaller().status, 0);
    ASSERT_TRUE(
        onStage("echo Hidden=true >>" + testsupport::kGlobalAutostart + "/Corvantile.desktop"));
    const auto itemsBefore = items();

    const auto again = runInstaller();
    EXPECT_EQ(again.status, 0) << again.output;
    EXPECT_EQ(package::lastLine(again.output), "unchanged") << again.output;
    EXPECT_EQ(items(), itemsBefore);

    const auto removal = runWithOptions({"--uninstall"});
    EXPECT_EQ(removal.status, 0) << removal.output;
    EXPECT_EQ(items(), std::vector<std::string>{});
}

// --uninstall after a removal that was cut short: whatever is left of the
// install, the run removes it all (folder, items, the user's preferences).
struct CutShort {
    const char* name;
    const char* left; // shell commands run on the stage after an install (in its folder)
};

class InstallerUninstallTest : public package::InstallerTest,
                               public ::testing::WithParamInterface<CutShort> {};

TEST_P(InstallerUninstallTest, RemovesWhateverIsLeft) {
    ASSERT_EQ(runInstaller().status, 0);
    testsupport::writeFile(stage / testsupport::kPreferences, "<plist/>\n");
    testsupport::writeFile(stage / (testsupport::kUserAutostart + "/zorvane-vyx.desktop"),
                           testsupport::desktopEntry("Zorvane Vyx", package::kBundle + "/AppRun"));
    ASSERT_TRUE(onStage(GetParam().left));

    const auto result = runWithOptions({"--uninstall"});

    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(package::lastLine(result.output), "uninstalled") << result.output;
    EXPECT_EQ(installed(), std::vector<std::string>{});
    EXPECT_EQ(items(), std::vector<std::string>{});
    EXPECT_FALSE(testsupport::exists(stage / testsupport::kPreferences));
    EXPECT_EQ(commandAndPages(), std::vector<std::string>{});
    EXPECT_EQ(testsupport::listFolder(stage / testsupport::kUserAutostart),
              std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InstallerUninstallTest,
    ::testing::Values(CutShort{"NothingRemovedYet", "true"},
                      CutShort{"FolderRemoved", "rm -r 'Applications/Zorvane Vyx Drivers'"},
                      CutShort{
                          "FolderPartlyRemoved",
                          "cd 'Applications/Zorvane Vyx Drivers' && "
                          "rm -r Uninstall LANG package-manifest.sha256 Corvantile.app/AppRun"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
