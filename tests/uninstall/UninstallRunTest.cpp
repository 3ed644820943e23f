// The uninstall run on a staged package, in the test sandbox: a real driver
// process inside the bundle, all-users and per-user entries of the driver and
// of others, and the user's preferences file.

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <map>

namespace {

using testsupport::TempDir;

// Relative to the stage; the leading slash in kBundle turns it into the path seen inside the
// sandbox.
const std::string kFolder = "Applications/Zorvane Vyx Drivers";
const std::string kBundle = "/" + kFolder + "/Corvantile.app";
const std::string kPreferences = "home/Library/Preferences/com.Zorvane.Position.plist";

std::string entry(const std::string& name, const std::string& program) {
    return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=\"" + program + "\"\n";
}

// Text after the last newline is ignored, and the first equals sign splits the line, so a value
// may contain more of them.
std::map<std::string, std::string> parseOutcome(const std::string& text) {
    std::map<std::string, std::string> values;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        const auto line = text.substr(start, end - start);
        const auto equals = line.find('=');
        values[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return values;
}

// Each test gets a new fixture and so a new stage. SetUp fills it, a test may alter it, and
// runUninstall then runs the scenario once and returns the tool's report; the signal reports and
// folder lists are read after that.
class UninstallRunTest : public ::testing::Test {
protected:
    // mkdtemp makes the folder accessible to its owner alone, so the mode is widened first to let
    // another user reach what is inside.
    void SetUp() override {
        ::chmod(stage.path().c_str(), 0755);
        testsupport::stagePackage(stage.path());
        // Stands for a file written after installation, which has to disappear with the folder as
        // well.
        testsupport::writeFile(stage / (kFolder + "/Config/config.xml"), "<c/>");
        testsupport::writeFile(stage / kPreferences, "<plist/>");
        // Two of the all-users entries start programs inside the bundle, under different names,
        // and both are expected to go. The third starts a program elsewhere and must stay.
        writeGlobal("Corvantile.desktop", entry("Corvantile", kBundle + "/AppRun"));
        writeGlobal("corvantile-tray.desktop", entry("Tray", kBundle + "/Contents/tray"));
        writeGlobal("other.desktop", entry("Other", "/usr/bin/other"));
        // The per-user entries test the opposite rule: this one has the driver's name but an
        // unrelated program and is expected to go, while the next has a program in the bundle but
        // another name and must stay.
        writeUser("zorvane.desktop", entry("Zorvane Vyx", "/opt/anything"));
        writeUser("zorvane-tools.desktop", entry("Zorvane Vyx Tools", kBundle + "/AppRun"));
        writeUser("mail.desktop", entry("Mail", "/usr/bin/mail"));
    }

    static void copyDriverTo(const std::string& path) {
        testsupport::writeFile(
            path, testsupport::readFile(testsupport::programPath("sample-driver")), 0755);
    }

    void writeGlobal(const std::string& name, const std::string& body) {
        testsupport::writeFile(stage / ("xdg-autostart/" + name), body);
    }
    void writeUser(const std::string& name, const std::string& body) {
        testsupport::writeFile(stage / ("home/.config/autostart/" + name), body);
    }
    std::vector<std::string> globalEntries() const {
        return testsupport::listFolder(stage / "xdg-autostart");
    }
    std::vector<std::string> userEntries() const {
        return testsupport::listFolder(stage / "home/.config/autostart");
    }

    // Starts the driver inside the bundle and an unrelated process, both of
    // which note the signal that stops them, then runs the uninstall for the
    // process id that `pidExpression` gives in the script.
    std::map<std::string, std::string> runUninstall(const std::string& pidExpression,
                                                    const std::string& user = "") {
        // A SIGINT that arrives before the closing SIGTERM is the one the driver reports.
        const std::string script = R"sh(
trap 'echo SIGINT > "$STAGE/script-report"' INT
"$BUNDLE/AppRun" "$STAGE/driver-report" & driver=$!
"$OUTSIDER" "$STAGE/outsider-report" & outsider=$!
for i in $(seq 100); do
    [ "$(readlink /proc/$driver/exe)" = "$BUNDLE/AppRun" ] && break
    sleep 0.05
done
"$TOOL" )sh" + pidExpression + R"sh( > "$STAGE/outcome"
kill -TERM $driver $outsider 2>/dev/null
wait
)sh";
        // The script waits until the child's exe link names AppRun, because until exec the child
        // is still the shell. After the tool returns, SIGTERM stops whatever it left running, so a
        // report of SIGTERM means the tool sent no SIGINT. The final wait lets both processes
        // finish their reports, and without operands it returns 0 even when kill found the driver
        // already gone.
        testsupport::writeFile(stage / "scenario.sh", script, 0755);
        // Being the same program, it differs from the driver only in where it lies, so a check of
        // the location alone must tell them apart.
        copyDriverTo(stage / "outsider"); // the same program, outside the install folder
        if (!user.empty()) {
            // The user gets the home folder, and write access to the top of the stage for the
            // reports. The install folder and all-users entries keep their owner, so the user
            // cannot remove them.
            std::system(("chown -R " + user + " '" + stage.path() + "/home'").c_str());
            ::chmod(stage.path().c_str(), 0777);
        }
        const auto result = testsupport::runSandboxed(
            stage.path(),
            {"env", "STAGE=" + stage.path(), "BUNDLE=" + kBundle,
             "TOOL=" + testsupport::programPath("uninstall-run"),
             "OUTSIDER=" + (stage / "outsider"), "/bin/sh", stage / "scenario.sh"},
            user);
        EXPECT_EQ(result.status, 0);
        return parseOutcome(testsupport::readFile(stage / "outcome"));
    }

    // A missing report reads as empty, which is how a test sees that the script's trap never ran.
    std::string report(const std::string& name) const {
        return testsupport::readFile(stage / (name + "-report"));
    }

    TempDir stage;
};

TEST_F(UninstallRunTest, RemovesEverythingOfTheDriverAndNothingElse) {
    const auto outcome = runUninstall("$driver");

    // SIGINT can only come from the uninstall, since the script itself sends SIGTERM.
    EXPECT_EQ(report("driver"), "SIGINT\n");
    EXPECT_EQ(report("outsider"), "SIGTERM\n");
    EXPECT_EQ(globalEntries(), std::vector<std::string>{"other.desktop"});
    // zorvane-tools.desktop stays although it starts the bundle's AppRun: its name is not exactly
    // the driver's.
    EXPECT_EQ(userEntries(), (std::vector<std::string>{"mail.desktop", "zorvane-tools.desktop"}));
    EXPECT_FALSE(testsupport::exists(stage / kFolder));
    // The parent folders are shared with other software, so they must outlive what was removed
    // from them.
    EXPECT_TRUE(testsupport::exists(stage / "Applications"));
    EXPECT_FALSE(testsupport::exists(stage / kPreferences));
    EXPECT_TRUE(testsupport::exists(stage / "home/Library/Preferences"));
    EXPECT_EQ(outcome.at("complete"), "1");
}

// Process ids that must not be signalled, as the scenario script writes them:
// a process outside the install folder, none, and a negative id (a process group).
class UninstallRunPidTest : public UninstallRunTest,
                            public ::testing::WithParamInterface<const char*> {};

// The driver runs during the uninstall but its id is not the one passed, so it must last until the
// closing SIGTERM. Removal is still expected to be complete.
TEST_P(UninstallRunPidTest, OnlyTheDriverItselfIsEverSignalled) {
    const auto outcome = runUninstall(GetParam());

    EXPECT_EQ(report("driver"), "SIGTERM\n");
    EXPECT_EQ(report("outsider"), "SIGTERM\n");
    EXPECT_EQ(report("script"), "");
    EXPECT_EQ(outcome.at("complete"), "1");
}

// The shell expands these: with the script as process 12, "-$$" becomes -12. Passed on to kill,
// that would signal the script's group and 0 the caller's own, and the INT trap would record it.
INSTANTIATE_TEST_SUITE_P(NotTheDriver, UninstallRunPidTest,
                         ::testing::Values("$outsider", "0", "-$$"));

// The driver runs as the same user, so it can still be signalled, and the user's own entry and
// preferences can go; only what needs other rights remains.
TEST_F(UninstallRunTest, WithoutAdministratorRightsTheOutcomeNamesWhatIsLeft) {
    const auto outcome = runUninstall("$driver", "nobody");

    EXPECT_EQ(report("driver"), "SIGINT\n");
    EXPECT_EQ(userEntries(), (std::vector<std::string>{"mail.desktop", "zorvane-tools.desktop"}));
    EXPECT_FALSE(testsupport::exists(stage / kPreferences));
    EXPECT_TRUE(testsupport::exists(stage / (kFolder + "/Corvantile.app/AppRun")));
    // All three remain, the two that belong to the driver and the unrelated one.
    EXPECT_EQ(globalEntries().size(), 3u);
    EXPECT_EQ(outcome, (std::map<std::string, std::string>{{"installFolderLeft", "1"},
                                                           {"globalLoginItemsLeft", "1"},
                                                           {"userLoginItemLeft", "0"},
                                                           {"preferencesFileLeft", "0"},
                                                           {"complete", "0"}}));
}

TEST_F(UninstallRunTest, NothingToRemoveBesidesTheFolderIsStillComplete) {
    // The names are a list made beforehand, so deleting files does not disturb the loop.
    for (const auto& name : globalEntries()) {
        ::unlink((stage / ("xdg-autostart/" + name)).c_str());
    }
    for (const auto& name : userEntries()) {
        ::unlink((stage / ("home/.config/autostart/" + name)).c_str());
    }
    ::unlink((stage / kPreferences).c_str());

    // Indexing gives an empty string for a missing name, so an absent report fails the comparison
    // instead of throwing.
    EXPECT_EQ(runUninstall("0")["complete"], "1");
    EXPECT_FALSE(testsupport::exists(stage / kFolder));
}

TEST_F(UninstallRunTest, APreferencesLinkIsRemovedButNotItsTarget) {
    testsupport::writeFile(stage / "home/keep.plist", "mine");
    ::unlink((stage / kPreferences).c_str());
    // Asserted, because without the link the later checks would pass with nothing tested.
    ASSERT_EQ(::symlink((stage / "home/keep.plist").c_str(), (stage / kPreferences).c_str()), 0);

    EXPECT_EQ(runUninstall("0")["preferencesFileLeft"], "0");
    // exists looks at the link itself, so a link left behind would be noticed.
    EXPECT_FALSE(testsupport::exists(stage / kPreferences));
    EXPECT_EQ(testsupport::readFile(stage / "home/keep.plist"), "mine");
}

} // namespace
