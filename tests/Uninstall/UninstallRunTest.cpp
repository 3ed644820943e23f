// The uninstall run on a staged package, in the test sandbox: a real driver
// process inside the bundle, all-users and per-user entries of the driver and
// of others, and the user's preferences file.

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <utility>

namespace {

using testsupport::kGlobalAutostart;
using testsupport::kUserAutostart;
using testsupport::TempDir;

using testsupport::kBundle;
using testsupport::kPreferences;
using testsupport::kStagedInstallFolder;

std::string entry(const std::string& name, const std::string& program) {
    return testsupport::desktopEntry(name, program);
}

// How one uninstall run of a test goes.
struct RunOptions {
    std::string pid = "0";     // shell text for the process id that the run is given
    std::string user;          // who runs it; empty: root
    std::string prelude;       // shell text that the sandbox runs first, as that user
    std::string driverOptions; // the stand-in driver's

    // "$driver" is the driver's process id.
    RunOptions& givenPid(std::string text) {
        pid = std::move(text);
        return *this;
    }
    RunOptions& as(std::string name) {
        user = std::move(name);
        return *this;
    }
    RunOptions& after(std::string text) {
        prelude = std::move(text);
        return *this;
    }
    RunOptions& withDriverOptions(std::string text) {
        driverOptions = std::move(text);
        return *this;
    }
};

class UninstallRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::chmod(stage.path().c_str(), 0755);
        testsupport::stagePackage(stage.path());
        testsupport::writeFile(stage / (kStagedInstallFolder + "/Config/config.xml"), "<c/>");
        testsupport::writeFile(stage / kPreferences, "<plist/>");
        writeGlobal("Corvantile.desktop", entry("Corvantile", kBundle + "/AppRun"));
        writeGlobal("corvantile-tray.desktop", entry("Tray", kBundle + "/Contents/tray"));
        writeGlobal("other.desktop", entry("Other", "/usr/bin/other"));
        writeUser("zorvane.desktop", entry("Zorvane Vyx", "/opt/anything"));
        writeUser("zorvane-tools.desktop", entry("Zorvane Vyx Tools", kBundle + "/AppRun"));
        writeUser("mail.desktop", entry("Mail", "/usr/bin/mail"));
    }

    static void copyDriverTo(const std::string& path) {
        testsupport::writeFile(
            path, testsupport::readFile(testsupport::programPath("sample-driver")), 0755);
    }

    void writeGlobal(const std::string& name, const std::string& body) {
        testsupport::writeFile(stage / (kGlobalAutostart + "/" + name), body);
    }
    void writeUser(const std::string& name, const std::string& body) {
        testsupport::writeFile(stage / (kUserAutostart + "/" + name), body);
    }
    std::vector<std::string> globalEntries() const {
        return testsupport::listFolder(stage / kGlobalAutostart);
    }
    std::vector<std::string> userEntries() const {
        return testsupport::listFolder(stage / kUserAutostart);
    }

    // Starts the driver inside the bundle and an unrelated process, both of
    // which note the signal that stops them, then runs the uninstall as
    // `options` say; its outcome.
    std::map<std::string, std::string> runUninstall(const RunOptions& options) {
        // A SIGINT that arrives before the closing SIGTERM is the one the driver reports.
        const std::string script = options.prelude + testsupport::kWaitsForStop + R"sh(
trap 'echo SIGINT > "$STAGE/script-report"' INT
"$BUNDLE/AppRun" $DRIVER_OPTIONS "$STAGE/driver-report" & driver=$!
echo $driver > "$STAGE/driver-pid"
"$OUTSIDER" "$STAGE/outsider-report" & outsider=$!
for i in $(seq 100); do
    [ "$(readlink /proc/$driver/exe)" = "$BUNDLE/AppRun" ] && waits_for_stop $driver &&
        waits_for_stop $outsider && break
    sleep 0.05
done
"$TOOL" )sh" + options.pid + R"sh( > "$STAGE/outcome" 2> "$STAGE/errors"
kill -TERM $driver $outsider 2>/dev/null
wait
)sh";
        testsupport::writeFile(stage / "scenario.sh", script, 0755);
        copyDriverTo(stage / "outsider"); // the same program, outside the install folder
        if (!options.user.empty()) {
            EXPECT_EQ(
                std::system(("chown -R " + options.user + " '" + stage.path() + "/home'").c_str()),
                0);
            ::chmod(stage.path().c_str(), 0777);
        }
        const auto result = testsupport::runSandboxed(
            stage.path(),
            {"env", "STAGE=" + stage.path(), "BUNDLE=" + kBundle,
             "DRIVER_OPTIONS=" + options.driverOptions,
             "TOOL=" + testsupport::programPath("uninstall-run"),
             "OUTSIDER=" + (stage / "outsider"), "/bin/sh", stage / "scenario.sh"},
            options.user);
        EXPECT_EQ(result.status, 0);
        return testsupport::parseLines(testsupport::readFile(stage / "outcome"));
    }

    std::string report(const std::string& name) const {
        return testsupport::readFile(stage / (name + "-report"));
    }

    TempDir stage;
};

TEST_F(UninstallRunTest, RemovesEverythingOfTheDriverAndNothingElse) {
    const auto outcome = runUninstall(RunOptions().givenPid("$driver"));

    EXPECT_EQ(report("driver"), "SIGINT\n");
    EXPECT_EQ(report("outsider"), "SIGTERM\n");
    EXPECT_EQ(globalEntries(), std::vector<std::string>{"other.desktop"});
    EXPECT_EQ(userEntries(), (std::vector<std::string>{"mail.desktop", "zorvane-tools.desktop"}));
    EXPECT_FALSE(testsupport::exists(stage / kStagedInstallFolder));
    EXPECT_TRUE(testsupport::exists(stage / "Applications"));
    EXPECT_FALSE(testsupport::exists(stage / kPreferences));
    EXPECT_TRUE(testsupport::exists(stage / "home/Library/Preferences"));
    EXPECT_EQ(outcome.at("complete"), "1");
}

// Process ids that must not be signalled, as the scenario script writes them:
// a process outside the install folder, none, and a negative id (a process
// group). The driver is found and stopped all the same.
class UninstallRunPidTest : public UninstallRunTest,
                            public ::testing::WithParamInterface<const char*> {};

TEST_P(UninstallRunPidTest, OnlyTheDriverItselfIsEverSignalled) {
    const auto outcome = runUninstall(RunOptions().givenPid(GetParam()));

    EXPECT_EQ(report("driver"), "SIGINT\n");
    EXPECT_EQ(report("outsider"), "SIGTERM\n");
    EXPECT_EQ(report("script"), "");
    EXPECT_EQ(outcome.at("complete"), "1");
}

INSTANTIATE_TEST_SUITE_P(NotTheDriver, UninstallRunPidTest,
                         ::testing::Values("$outsider", "0", "-$$"));

TEST_F(UninstallRunTest, WithoutAdministratorRightsTheOutcomeNamesWhatIsLeft) {
    const auto outcome = runUninstall(RunOptions().givenPid("$driver").as("nobody"));

    EXPECT_EQ(report("driver"), "SIGINT\n");
    EXPECT_EQ(userEntries(), (std::vector<std::string>{"mail.desktop", "zorvane-tools.desktop"}));
    EXPECT_FALSE(testsupport::exists(stage / kPreferences));
    EXPECT_TRUE(testsupport::exists(stage / (kStagedInstallFolder + "/Corvantile.app/AppRun")));
    EXPECT_EQ(globalEntries().size(), 3u);
    EXPECT_EQ(outcome, (std::map<std::string, std::string>{{"installFolderLeft", "1"},
                                                           {"globalLoginItemsLeft", "1"},
                                                           {"userLoginItemLeft", "0"},
                                                           {"preferencesFileLeft", "0"},
                                                           {"hiddenDriversPossible", "0"},
                                                           {"uncheckedDrivers", ""},
                                                           {"runningDrivers", ""},
                                                           {"complete", "0"}}));
}

TEST_F(UninstallRunTest, NothingToRemoveBesidesTheFolderIsStillComplete) {
    for (const auto& name : globalEntries()) {
        ::unlink((stage / (kGlobalAutostart + "/" + name)).c_str());
    }
    for (const auto& name : userEntries()) {
        ::unlink((stage / (kUserAutostart + "/" + name)).c_str());
    }
    ::unlink((stage / kPreferences).c_str());

    EXPECT_EQ(runUninstall(RunOptions())["complete"], "1");
    EXPECT_FALSE(testsupport::exists(stage / kStagedInstallFolder));
}

TEST_F(UninstallRunTest, APreferencesLinkIsRemovedButNotItsTarget) {
    testsupport::writeFile(stage / "home/keep.plist", "mine");
    ::unlink((stage / kPreferences).c_str());
    ASSERT_EQ(::symlink((stage / "home/keep.plist").c_str(), (stage / kPreferences).c_str()), 0);

    EXPECT_EQ(runUninstall(RunOptions())["preferencesFileLeft"], "0");
    EXPECT_FALSE(testsupport::exists(stage / kPreferences));
    EXPECT_EQ(testsupport::readFile(stage / "home/keep.plist"), "mine");
}

// The driver gets one interrupt and a few seconds to end; one that goes on
// running is named in the outcome, and nothing stronger is sent to it.
struct DriverCase {
    const char* options;
    const char* report; // the signal that ended it: the interrupt, or the scenario's SIGTERM
    bool stillRunning;
};

void PrintTo(const DriverCase& row, std::ostream* out) {
    *out << (*row.options != '\0' ? row.options : "(ends on SIGINT)");
}

class UninstallRunDriverTest : public UninstallRunTest,
                               public ::testing::WithParamInterface<DriverCase> {};

TEST_P(UninstallRunDriverTest, ADriverThatKeepsRunningIsNamed) {
    const auto outcome =
        runUninstall(RunOptions().givenPid("$driver").withDriverOptions(GetParam().options));
    const std::string pid = testsupport::readFile(stage / "driver-pid");

    EXPECT_EQ(report("driver"), GetParam().report);
    EXPECT_EQ(outcome.at("runningDrivers"),
              GetParam().stillRunning ? pid.substr(0, pid.size() - 1) : "");
    EXPECT_EQ(outcome.at("complete"), GetParam().stillRunning ? "0" : "1");
}

INSTANTIATE_TEST_SUITE_P(Drivers, UninstallRunDriverTest,
                         ::testing::Values(DriverCase{"", "SIGINT\n", false},
                                           DriverCase{"--ignore-interrupt", "SIGTERM\n", true}));

// Links placed in the home folder beforehand, each leading into a folder of
// root's, with the home owned by another user or by root itself: the per-user
// removals never reach through them, and what cannot be removed is reported.
struct SwappedCase {
    const char* link;   // in the home folder
    const char* target; // in root's folder
    const char* left;   // the outcome field that must say so, if any
    const char* owner;  // of the home folder; the run is root's
};

void PrintTo(const SwappedCase& row, std::ostream* out) {
    *out << row.link << " (home of " << row.owner << ")";
}

class UninstallRunSwappedTest : public UninstallRunTest,
                                public ::testing::WithParamInterface<SwappedCase> {};

TEST_P(UninstallRunSwappedTest, NothingOutsideTheHomeIsDeleted) {
    const auto& param = GetParam();
    const std::string roots = stage / "roots";
    const std::vector<std::string> rootFiles = {"Preferences/com.Zorvane.Position.plist",
                                                "com.Zorvane.Position.plist",
                                                "autostart/zorvane.desktop", "zorvane.desktop"};
    for (const auto& name : rootFiles) {
        testsupport::writeFile(roots + '/' + name, entry("Zorvane Vyx", "/opt/anything"));
    }
    const std::string link = stage / ("home/" + std::string(param.link));
    testsupport::run({"rm", "-rf", link});
    ASSERT_EQ(::symlink((roots + '/' + param.target).c_str(), link.c_str()), 0);
    testsupport::run({"chown", "-R", param.owner, stage / "home"});
    testsupport::run({"chown", "-h", param.owner, link});

    const auto outcome = runUninstall(RunOptions());

    for (const auto& name : rootFiles) {
        EXPECT_TRUE(testsupport::exists(roots + '/' + name)) << name;
    }
    for (const char* field : {"preferencesFileLeft", "userLoginItemLeft"}) {
        const bool left = param.left != nullptr && std::string(param.left) == field;
        EXPECT_EQ(outcome.at(field), left ? "1" : "0") << field;
    }
}

const SwappedCase kSwappedCases[] = {
    {"Library", ".", "preferencesFileLeft", "nobody"},
    {"Library/Preferences", "Preferences", "preferencesFileLeft", "nobody"},
    {"Library/Preferences/com.Zorvane.Position.plist", "com.Zorvane.Position.plist", nullptr,
     "nobody"},
    {".config", ".", "userLoginItemLeft", "nobody"},
    {".config/autostart", "autostart", "userLoginItemLeft", "nobody"},
    {".config/autostart/zorvane.desktop", "zorvane.desktop", nullptr, "nobody"},
    {"Library", ".", "preferencesFileLeft", "root"},
    {".config/autostart", "autostart", "userLoginItemLeft", "root"},
};

INSTANTIATE_TEST_SUITE_P(Links, UninstallRunSwappedTest, ::testing::ValuesIn(kSwappedCases));

// Root run for a home of one user with a configuration folder of another,
// root's own or a third user's (`sudo -E`, or `su` keeping XDG_CONFIG_HOME):
// that folder is not the home owner's, so the run leaves it alone, takes the
// default below the home instead and says so.
class UninstallRunForeignConfigTest : public UninstallRunTest,
                                      public ::testing::WithParamInterface<const char*> {};

TEST_P(UninstallRunForeignConfigTest, AConfigurationFolderOfAnotherUserIsNotTaken) {
    const std::string foreign = stage / "foreign";
    testsupport::writeFile(foreign + "/autostart/zorvane.desktop",
                           entry("Zorvane Vyx", "/opt/anything"));
    testsupport::run({"chown", "-R", "nobody", stage / "home"});
    testsupport::run({"chown", "-R", GetParam(), foreign});
    // Even a folder that the home's owner could change is not taken.
    ::chmod(foreign.c_str(), 0777);
    ::chmod((foreign + "/autostart").c_str(), 0777);

    const auto outcome =
        runUninstall(RunOptions().after("export XDG_CONFIG_HOME=" + foreign + "\n"));

    EXPECT_TRUE(testsupport::exists(foreign + "/autostart/zorvane.desktop"));
    EXPECT_EQ(userEntries(), (std::vector<std::string>{"mail.desktop", "zorvane-tools.desktop"}));
    EXPECT_EQ(outcome.at("userLoginItemLeft"), "0");
    EXPECT_FALSE(testsupport::exists(stage / kPreferences));
    EXPECT_NE(testsupport::readFile(stage / "errors").find("XDG_CONFIG_HOME " + foreign),
              std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Owners, UninstallRunForeignConfigTest, ::testing::Values("root", "12345"));

// Root run for another user's home: the user's entries are read as that
// user, so one that leads to a file only root may read is not taken for the
// user's item.
TEST_F(UninstallRunTest, TheUsersEntriesAreReadAsTheUser) {
    const std::string secret = stage / "roots/secret.desktop";
    testsupport::writeFile(secret, entry("Zorvane Vyx", "/opt/anything"), 0600);
    testsupport::run({"rm", stage / "home/.config/autostart/zorvane.desktop"});
    ASSERT_EQ(::symlink(secret.c_str(), (stage / "home/.config/autostart/zorvane.desktop").c_str()),
              0);
    testsupport::run({"chown", "-R", "nobody", stage / "home"});
    testsupport::run({"chown", "-h", "nobody", stage / "home/.config/autostart/zorvane.desktop"});

    runUninstall(RunOptions());

    EXPECT_EQ(userEntries(), (std::vector<std::string>{"mail.desktop", "zorvane-tools.desktop",
                                                       "zorvane.desktop"}));
    EXPECT_TRUE(testsupport::exists(secret));
}

// A folder that the run may not read hides nothing: what is in it counts as left.
struct UnreadableCase {
    const char* folder;
    const char* field;
};

void PrintTo(const UnreadableCase& row, std::ostream* out) {
    *out << row.folder;
}

class UninstallRunUnreadableTest : public UninstallRunTest,
                                   public ::testing::WithParamInterface<UnreadableCase> {};

TEST_P(UninstallRunUnreadableTest, WhatCannotBeSeenCountsAsLeft) {
    const std::string folder = stage / GetParam().folder;
    ASSERT_EQ(::chmod(folder.c_str(), 0), 0);
    const auto outcome = runUninstall(RunOptions().as("nobody"));
    ::chmod(folder.c_str(), 0755);

    EXPECT_EQ(outcome.at(GetParam().field), "1");
    EXPECT_EQ(outcome.at("complete"), "0");
}

INSTANTIATE_TEST_SUITE_P(
    Folders, UninstallRunUnreadableTest,
    ::testing::Values(UnreadableCase{"home/Library/Preferences", "preferencesFileLeft"},
                      UnreadableCase{"Applications", "installFolderLeft"},
                      UnreadableCase{"xdg-autostart", "globalLoginItemsLeft"},
                      UnreadableCase{"home/.config/autostart", "userLoginItemLeft"}));

// Anything mounted inside the install folder keeps its files, another file
// system as much as a bind mount of the folder's own (the same device number,
// which rm's --one-file-system does not tell from the folder's files): nothing
// is removed, the folder is reported as left and the mount is named.
struct MountCase {
    const char* what;
    bool sameFileSystem; // a folder of the stage, or one on /dev/shm's tmpfs
};

void PrintTo(const MountCase& row, std::ostream* out) {
    *out << row.what;
}

class UninstallRunMountTest : public UninstallRunTest,
                              public ::testing::WithParamInterface<MountCase> {};

TEST_P(UninstallRunMountTest, NothingIsRemovedThroughAMount) {
    char pattern[] = "/dev/shm/zv-mounted.XXXXXX";
    const std::string mounted =
        GetParam().sameFileSystem ? stage / "shared" : std::string(::mkdtemp(pattern));
    testsupport::writeFile(mounted + "/data", "keep");
    const std::string inside = "/" + kStagedInstallFolder + "/Shared";
    const auto outcome = runUninstall(RunOptions().after(
        "mkdir \"" + inside + "\" && mount --bind " + mounted + " \"" + inside + "\"\n"));
    const std::string kept = testsupport::readFile(mounted + "/data");
    testsupport::run({"rm", "-rf", mounted});

    EXPECT_EQ(kept, "keep");
    EXPECT_TRUE(testsupport::exists(stage / (kStagedInstallFolder + "/Corvantile.app/AppRun")));
    EXPECT_EQ(outcome.at("installFolderLeft"), "1");
    EXPECT_EQ(outcome.at("complete"), "0");
    EXPECT_NE(testsupport::readFile(stage / "errors").find(inside), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Mounts, UninstallRunMountTest,
                         ::testing::Values(MountCase{"AnotherFileSystem", false},
                                           MountCase{"SameFileSystem", true}),
                         [](const auto& info) { return std::string(info.param.what); });

} // namespace
