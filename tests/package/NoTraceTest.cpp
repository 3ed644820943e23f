// Install, use and uninstall leave no trace: in the test sandbox, whose
// overlay records every change made to the machine, the self-extracting
// installer puts the package in place, a login starts the driver from its
// all-users item, the driver keeps its configuration, the user's login item
// and preferences file, and the uninstall run behind Uninstall's OK removes
// the package. Afterwards nothing of the package is left (no file, folder,
// login item or process) and every change still recorded has a reason.

#include "tests/package/PackageLayout.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using testsupport::kGlobalAutostart;
using testsupport::kUserAutostart;
using testsupport::TempDir;

// Run as root in the sandbox; notes what it saw in $NOTES.
const char* const kLifeOfThePackage = R"sh(#!/bin/sh
set -eu
folder="/Applications/Zorvane Vyx Drivers"

# The package's processes, "pid program" each; a removed program shows as "(deleted)".
package_processes() {
    for process in /proc/[0-9]*; do
        program="$(readlink "$process/exe" 2>/dev/null)" || continue
        case "$program" in "$folder/"*) echo "${process#/proc/} $program" ;; esac
    done
}

"$INSTALLER" >"$NOTES/installer.log" 2>&1

# A login starts the all-users item; GLib's launcher reads its Exec as a session does.
entry="$(grep -lF "Exec=\"$folder/Corvantile.app/AppRun\"" /etc/xdg/autostart/*.desktop)"
gio launch "$entry"
driver=""
for _ in $(seq 200); do
    driver="$(package_processes | cut -d' ' -f1)"
    [ -z "$driver" ] || break
    sleep 0.05
done
echo "$driver" >"$NOTES/driver"

# What the driver keeps while it runs.
mkdir -p "$folder/Config"
printf '<?xml version="1.0" encoding="UTF-8"?>\n<Driver>\n  <Global>\n    <Pid BoardSer="%s"/>\n  </Global>\n</Driver>\n' \
    "$driver" >"$folder/Config/config.xml"
printf '[Desktop Entry]\nType=Application\nName=Zorvane Vyx\nExec="%s/Corvantile.app/AppRun"\n' \
    "$folder" >"$XDG_CONFIG_HOME/autostart/zorvane-vyx.desktop"
echo '<plist/>' >"$HOME/Library/Preferences/com.Zorvane.Position.plist"

"$UNINSTALL_RUN" "$driver" >"$NOTES/outcome"
for _ in $(seq 100); do
    [ -n "$(package_processes)" ] || break
    sleep 0.05
done
package_processes >"$NOTES/processes-left"
)sh";

class NoTraceTest : public ::testing::Test {
protected:
    void SetUp() override {
        package::prepareStage(stage.path());
        testsupport::writeFile(stage / "life.sh", kLifeOfThePackage, 0755);
        // What a machine has before: another application, its all-users login
        // item, and in the user's home its own login item and preferences and
        // the cache folder that GLib uses.
        testsupport::writeFile(stage / "Applications/Mail.app/AppRun", "#!/bin/sh\n", 0755);
        testsupport::writeFile(stage / (kGlobalAutostart + "/mail-daemon.desktop"),
                               "[Desktop Entry]\nType=Application\nName=Mail daemon\n"
                               "Exec=/Applications/Mail.app/AppRun --daemon\n");
        testsupport::writeFile(
            stage / (kUserAutostart + "/mail.desktop"),
            "[Desktop Entry]\nType=Application\nName=Mail\nExec=/usr/bin/mail\n");
        testsupport::writeFile(stage / "home/Library/Preferences/com.example.Mail.plist",
                               "<plist/>\n");
        testsupport::makeFolders(stage / "home/.cache");
    }

    // Every file and folder of the machine's folders that the sandbox takes
    // from the stage (/Applications, /etc/xdg/autostart, the home), with
    // contents' checksums.
    std::string machine() const {
        return testsupport::run(
                   {"sh", "-c",
                    "cd \"$0\" && find \"$@\" -printf '%m %U:%G %y %s %p\\n' | sort && "
                    "find \"$@\" -type f -exec sha256sum {} + | sort",
                    stage.path(), "Applications", kGlobalAutostart, "home"})
            .output;
    }

    // Runs life.sh in the sandbox, keeping what it changed on the machine.
    testsupport::RunResult liveThePackage() {
        return testsupport::runSandboxedKeepingChanges(
            stage.path(), changes.path(),
            {"env", "-u", "DBUS_SESSION_BUS_ADDRESS", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY",
             "XDG_CONFIG_HOME=" + (stage / "home/.config"), "NOTES=" + (stage / "notes"),
             "INSTALLER=" + testsupport::packageInstallerPath(),
             "UNINSTALL_RUN=" + testsupport::programPath("uninstall-run"), stage / "life.sh"});
    }

    TempDir stage;
    TempDir changes;
};

// Another copy of the package on the same machine (another checkout's test,
// a container): its stand-in driver runs from the same fixed path in a
// sandbox of its own, and nothing done here may find or signal it.
class AnotherCopy {
public:
    AnotherCopy() {
        testsupport::stagePackage(stage.path());
        sandbox = testsupport::startSandboxed(
            stage.path(), {package::kBundle + "/AppRun", stage / "driver-report"});
    }
    ~AnotherCopy() { testsupport::stopSandboxed(sandbox); }

    // The driver's process, once it runs; -1 while it does not.
    pid_t driver() const {
        for (const pid_t process : testsupport::descendants(sandbox)) {
            // Seen from here, the path has the sandbox's root in front.
            const std::string program = testsupport::programOf(process);
            const std::string driverPath = testsupport::kBundle + "/AppRun";
            if (program.size() >= driverPath.size() &&
                program.compare(program.size() - driverPath.size(), driverPath.size(),
                                driverPath) == 0) {
                return process;
            }
        }
        return -1;
    }
    std::string report() const { return testsupport::readFile(stage / "driver-report"); }

private:
    TempDir stage;
    pid_t sandbox = -1;
};

TEST_F(NoTraceTest, InstallRunUninstallLeavesTheMachineAsItWas) {
    const auto before = machine();

    const auto result = liveThePackage();

    ASSERT_EQ(result.status, 0) << testsupport::readFile(stage / "notes/installer.log");
    EXPECT_NE(testsupport::readFile(stage / "notes/driver"), "\n") << "the driver did not start";
    EXPECT_NE(testsupport::readFile(stage / "notes/outcome").find("complete=1"), std::string::npos)
        << testsupport::readFile(stage / "notes/outcome");
    EXPECT_EQ(testsupport::readFile(stage / "notes/processes-left"), "");
    EXPECT_FALSE(testsupport::exists(stage / ("Applications/" + package::kFolderName)));
    EXPECT_EQ(machine(), before);
    EXPECT_EQ(package::unaccountedChanges(changes.path(), {stage.path(), TEST_BUILD_DIR}),
              std::vector<std::string>{});
}

// The run sees and signals only its own processes: another copy's driver,
// running from the same path elsewhere, is neither taken for its own nor
// touched, and does not hold the run up.
TEST_F(NoTraceTest, AnotherCopysDriverIsNeitherSeenNorTouched) {
    AnotherCopy other;
    pid_t driver = -1;
    for (int tries = 0; tries < 200 && (driver = other.driver()) < 0; ++tries) {
        ::usleep(50000);
    }
    ASSERT_GT(driver, 0) << "the other copy's driver did not start";

    const auto result = liveThePackage();

    ASSERT_EQ(result.status, 0) << testsupport::readFile(stage / "notes/installer.log");
    EXPECT_NE(testsupport::readFile(stage / "notes/outcome").find("complete=1"), std::string::npos)
        << testsupport::readFile(stage / "notes/outcome");
    EXPECT_EQ(testsupport::readFile(stage / "notes/processes-left"), "");
    EXPECT_EQ(other.driver(), driver);
    EXPECT_EQ(other.report(), "");
}

} // namespace
