// The login-item helper spoken to directly, as root in the test sandbox: every
// request that these programs never make is refused with an error reply and
// changes nothing.

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>

namespace {

using testsupport::kGlobalAutostart;
using testsupport::TempDir;

using testsupport::kBundle;
using testsupport::kStagedInstallFolder;
const std::string kHello = "hello loginitem-helper 1\n";
// The removal of the install folder and of the command, manual pages,
// completions and menu entry with its icon that the self-extracting installer
// puts outside it.
const std::string kRemovalRequest =
    "run\t/bin/rm\t-rf\t--one-file-system\t/" + kStagedInstallFolder +
    "\t/usr/bin/zorvane-vyx-drivers\t/usr/share/man/man8/zorvane-vyx-drivers.8.gz"
    "\t/usr/share/man/man8/zorvane-vyx-drivers-install.8.gz"
    "\t/usr/share/man/man8/zorvane-vyx-drivers-uninstall.8.gz"
    "\t/usr/share/bash-completion/completions/zorvane-vyx-drivers"
    "\t/usr/share/bash-completion/completions/Uninstall"
    "\t/usr/local/share/applications/zorvane-vyx-drivers-uninstall.desktop"
    "\t/usr/local/share/icons/hicolor/scalable/apps/zorvane-vyx-drivers-uninstall.svg";
// Shell text that makes dpkg's own database (the sandbox's throw-away copy)
// hold the package as installed, with the mark that the package installs,
// and gives the helper a caller's environment that names another database:
// the helper must ask the real one.
const std::string kPackageInstalled =
    "printf 'Package: zorvane-vyx-drivers\\nStatus: install ok installed\\nMaintainer: t\\n"
    "Architecture: all\\nVersion: 7.0\\nDescription: t\\n\\n' >> /var/lib/dpkg/status && "
    "mkdir -p /usr/lib/zorvane-vyx-drivers && "
    "touch /usr/lib/zorvane-vyx-drivers/installed-by-dpkg && export DPKG_ADMINDIR=/nonexistent && ";
// Shell text that prints dpkg's status of the package, or "unknown".
const std::string kPackageStatus =
    "env -u DPKG_ADMINDIR dpkg-query -W -f='${Status}\\n' zorvane-vyx-drivers 2>/dev/null || "
    "echo unknown";

struct BadRequest {
    const char* what;
    std::string input;
};

void PrintTo(const BadRequest& request, std::ostream* out) {
    *out << request.what;
}

std::string driverEntry() {
    return testsupport::desktopEntry("D", kBundle + "/AppRun");
}

// Every file below the stage with its size and mode, to tell that nothing changed.
void describeTree(const std::string& root, const std::string& relative, std::string* out) {
    for (const auto& name : testsupport::listFolder(root + relative)) {
        const std::string path = relative + '/' + name;
        struct stat info {};
        ::lstat((root + path).c_str(), &info);
        *out +=
            path + ' ' + std::to_string(info.st_mode) + ' ' + std::to_string(info.st_size) + '\n';
        if (S_ISDIR(info.st_mode)) {
            describeTree(root, path, out);
        }
    }
}

using Fields = std::map<std::string, std::string>;

// How many journal entries have every field of `fields` with its value.
std::size_t entriesWith(const std::vector<nlohmann::json>& entries, const Fields& fields) {
    return std::count_if(entries.begin(), entries.end(), [&](const auto& entry) {
        return std::all_of(fields.begin(), fields.end(), [&](const auto& field) {
            return entry.value(field.first, "") == field.second;
        });
    });
}

class HelperTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::makeFolders(stage / (kStagedInstallFolder + "/Corvantile.app"));
        testsupport::writeFile(stage / (kGlobalAutostart + "/driver.desktop"), driverEntry());
        testsupport::writeFile(stage / (kGlobalAutostart + "/other.desktop"),
                               "[Desktop Entry]\nType=Application\nName=O\nExec=/usr/bin/o\n");
        testsupport::writeFile(stage / (kGlobalAutostart + "/notes.txt"), driverEntry());
        testsupport::writeFile(stage / "home/victim.desktop", driverEntry());
        EXPECT_EQ(::symlink("../home", (stage / (kGlobalAutostart + "/up")).c_str()), 0);
    }

    // What the sandbox shows as the install folder, the all-users folder and the home.
    std::string tree() const {
        std::string text;
        for (const std::string& folder :
             {std::string("/Applications"), "/" + kGlobalAutostart, std::string("/home")}) {
            describeTree(stage.path(), folder, &text);
        }
        return text;
    }

    // Runs the helper as root with `input` on its standard input, after the
    // shell commands `prelude` and before `postlude`; its replies, then what
    // `postlude` printed.
    std::string converse(const std::string& input, const std::string& prelude = "",
                         const std::string& postlude = "") {
        // Beside the folders that must stay as they were: a temporary folder
        // outside the stage may lie on a file system that the sandbox does not show.
        testsupport::writeFile(stage / "input", input);
        const auto result = testsupport::runSandboxed(
            stage.path(), {"/bin/sh", "-c", prelude + "\"$0\" < \"$1\"; " + postlude,
                           testsupport::programPath("loginitem-helper"), stage / "input"});
        EXPECT_EQ(result.status, 0);
        return result.output;
    }

    TempDir stage;
};

class HelperRequestTest : public HelperTest, public ::testing::WithParamInterface<BadRequest> {};

TEST_P(HelperRequestTest, IsRefusedWithAnErrorReplyAndChangesNothing) {
    const std::string before = tree();
    const std::string replies = converse(GetParam().input);

    ASSERT_EQ(replies.compare(0, kHello.size(), kHello), 0) << replies;
    const std::string rest = replies.substr(kHello.size());
    EXPECT_EQ(rest.compare(0, 6, "error "), 0) << rest;
    EXPECT_EQ(std::count(rest.begin(), rest.end(), '\n'), 1) << rest;
    EXPECT_EQ(tree(), before);
}

TEST_F(HelperTest, TheRequestsOfTheProgramsAreServed) {
    const std::string replies =
        converse("remove\tdriver.desktop\ninsert\t" + kBundle + "\n" + kRemovalRequest + "\n");

    EXPECT_EQ(replies, kHello + "ok\nok Corvantile.desktop\nok started\nok exited 0\n");
    EXPECT_EQ(testsupport::listFolder(stage / kGlobalAutostart),
              (std::vector<std::string>{"Corvantile.desktop", "notes.txt", "other.desktop", "up"}));
    EXPECT_FALSE(testsupport::exists(stage / kStagedInstallFolder));
    EXPECT_TRUE(testsupport::exists(stage / "home/victim.desktop"));
}

// rm deletes through a bind mount of the install folder's own file system, so
// the removal does not run while anything is mounted inside the folder.
TEST_F(HelperTest, TheRemovalIsRefusedWhileSomethingIsMountedInside) {
    testsupport::writeFile(stage / "shared/data", "keep");
    const std::string inside = "/" + kStagedInstallFolder + "/Corvantile.app/Shared";
    const std::string replies =
        converse(kRemovalRequest + "\n", "mkdir '" + inside + "' && mount --bind '" +
                                             (stage / "shared") + "' '" + inside + "' && ");

    EXPECT_EQ(replies, kHello + "error not removing /" + kStagedInstallFolder +
                           ", something is mounted inside it: " + inside + "\n");
    EXPECT_EQ(testsupport::readFile(stage / "shared/data"), "keep");
    EXPECT_TRUE(testsupport::exists(stage / (kStagedInstallFolder + "/Corvantile.app/Shared")));
}

// A second item would start a second driver at every login: the driver's
// item that is there is the answer to every further insert.
TEST_F(HelperTest, FiftyInsertsLeaveOneItem) {
    std::string inserts;
    for (int i = 0; i < 50; ++i) {
        inserts += "insert\t" + kBundle + "\n";
    }
    std::string expected = kHello + "ok\n";
    for (int i = 0; i < 50; ++i) {
        expected += "ok Corvantile.desktop\n";
    }

    EXPECT_EQ(converse("remove\tdriver.desktop\n" + inserts), expected);
    EXPECT_EQ(testsupport::listFolder(stage / kGlobalAutostart),
              (std::vector<std::string>{"Corvantile.desktop", "notes.txt", "other.desktop", "up"}));
}

// The helper asks dpkg itself, with its own environment, whoever the caller
// says owns the install; dpkg's status stays as it was after each refusal.
TEST_F(HelperTest, AnInstallThatDpkgOwnsIsNotRemovedWithRm) {
    const std::string replies = converse(kRemovalRequest + "\n", kPackageInstalled, kPackageStatus);

    EXPECT_EQ(replies, kHello + "error not removing /" + kStagedInstallFolder +
                           " with /bin/rm: it belongs to the package zorvane-vyx-drivers, which "
                           "only dpkg may remove\ninstall ok installed\n");
    EXPECT_TRUE(testsupport::exists(stage / (kStagedInstallFolder + "/Corvantile.app")));
}

TEST_F(HelperTest, ThePurgeIsRefusedWhileSomethingIsMountedInside) {
    testsupport::writeFile(stage / "shared/data", "keep");
    const std::string inside = "/" + kStagedInstallFolder + "/Corvantile.app/Shared";
    const std::string replies =
        converse("purge-package\n",
                 kPackageInstalled + "mkdir '" + inside + "' && mount --bind '" +
                     (stage / "shared") + "' '" + inside + "' && ",
                 kPackageStatus);

    EXPECT_EQ(replies, kHello + "error not removing /" + kStagedInstallFolder +
                           ", something is mounted inside it: " + inside +
                           "\ninstall ok installed\n");
    EXPECT_EQ(testsupport::readFile(stage / "shared/data"), "keep");
}

// The client hands the helper a standard error that is a full pipe nobody
// reads: dpkg writes to the helper's own pipe instead and purges the package
// to its end; each line it wrote is an entry in the journal (a journald of
// the sandbox's own, read with journalctl), with the purge's own entry, and
// the last lines come back over the channel.
TEST_F(HelperTest, ThePurgeNeverWritesToTheClientsStandardError) {
    const std::string log = stage / "journal";
    const std::string fullPipe = "mkfifo /tmp/full && { sleep 600 < /tmp/full & } && "
                                 "exec 2> /tmp/full && head -c 65536 /dev/zero >&2 && ";
    const std::string replies = converse(
        "purge-package\n", kPackageInstalled + testsupport::startPrivateJournal() + fullPipe,
        "exec 2>/dev/null; " + testsupport::saveJournal(log) + kPackageStatus);

    ASSERT_EQ(replies.compare(0, kHello.size() + 11, kHello + "ok started\n"), 0) << replies;
    EXPECT_NE(replies.find("\nok exited 0\n"), std::string::npos) << replies;
    EXPECT_EQ(replies.find("install ok installed"), std::string::npos) << replies;
    const auto entries = testsupport::readJournal(log);
    const auto logged = [&](const Fields& fields) { return entriesWith(entries, fields) > 0; };
    std::size_t said = 0;
    for (auto at = replies.find("\nok said "); at != std::string::npos;
         at = replies.find("\nok said ", at + 1), ++said) {
        const auto start = at + 9;
        const std::string line = replies.substr(start, replies.find('\n', start) - start);
        EXPECT_TRUE(logged({{"ZVD_ACTION", "tool-output"},
                            {"ZVD_TOOL", "/usr/bin/dpkg"},
                            {"MESSAGE", "/usr/bin/dpkg: " + line},
                            {"_UID", "0"}}))
            << line;
    }
    EXPECT_GT(said, 0u) << replies;
    EXPECT_TRUE(logged({{"ZVD_ACTION", "purge-package"},
                        {"ZVD_OUTCOME", "done"},
                        {"ZVD_STATUS", "0"},
                        {"ZVD_TOOL", "/usr/bin/dpkg"}}))
        << entries.size() << " entries";
}

// Programs that read a file of the bundle (root's, and another user's, the one
// root's configuration names) are no drivers, whatever a client claims: only
// the driver itself is interrupted when the helper stops the drivers, once;
// the journal names it with its user and program, and the refused requests.
TEST_F(HelperTest, OnlyDriversAreInterruptedWhateverTheRequestClaims) {
    const std::string bundle = stage / (kStagedInstallFolder + "/Corvantile.app");
    testsupport::writeFile(bundle + "/README-STAND-IN.txt", "a stand-in\n");
    testsupport::writeFile(bundle + "/AppRun",
                           testsupport::readFile(testsupport::programPath("sample-driver")), 0755);
    // The driver, another user's, writes the signal it got below the stage.
    ::chmod(stage.path().c_str(), 0755);
    testsupport::makeFolders(stage / "reports");
    ::chmod((stage / "reports").c_str(), 0777);
    const std::string script =
        testsupport::kWaitsForStop + testsupport::startPrivateJournal() + R"sh(
nobody="setpriv --reuid=nobody --regid=$(id -g nobody) --clear-groups"
tail -f "$BUNDLE/README-STAND-IN.txt" > /dev/null & root_tail=$!
$nobody tail -f "$BUNDLE/README-STAND-IN.txt" > /dev/null & user_tail=$!
$nobody "$BUNDLE/AppRun" "$REPORTS/driver" & driver=$!
echo $driver > "$REPORTS/driver-pid"
runs() { [ "$(readlink /proc/$1/exe)" = "$2" ]; }
until runs $root_tail "$TAIL" && runs $user_tail "$TAIL" && runs $driver "$BUNDLE/AppRun" &&
    waits_for_stop $driver; do
    sleep 0.02
done
mkdir -p "$FOLDER/Config"
echo "<c><Global><Pid BoardSer=\"$root_tail\"/></Global></c>" > "$FOLDER/Config/config.xml"
printf 'interrupt\t%s\tnamed\ninterrupt\t%s\tnamed\ninterrupt-drivers\ninterrupt-drivers\n' \
    $root_tail $user_tail |
    "$HELPER"
for p in $root_tail $user_tail; do kill -0 $p && echo alive; done
kill $root_tail $user_tail
)sh" + testsupport::saveJournal(stage / "reports/journal");
    const auto result = testsupport::runSandboxed(
        stage.path(),
        {"env", "BUNDLE=" + kBundle, "FOLDER=/" + kStagedInstallFolder,
         "REPORTS=" + (stage / "reports"), "HELPER=" + testsupport::programPath("loginitem-helper"),
         "TAIL=/usr/bin/tail", "/bin/sh", "-c", script});

    const std::string unknown =
        "error unknown request; known are insert, remove, run, purge-package, "
        "interrupt-drivers and running-drivers\n";
    // The drivers are interrupted once per session, however often a client asks.
    EXPECT_EQ(result.output,
              kHello + unknown + unknown +
                  "ok\nerror the drivers have been interrupted once in this session already\n"
                  "alive\nalive\n");
    EXPECT_EQ(testsupport::readFile(stage / "reports/driver"), "SIGINT\n");
    const auto entries = testsupport::readJournal(stage / "reports/journal");
    std::string driver = testsupport::readFile(stage / "reports/driver-pid");
    driver.erase(driver.find_last_not_of('\n') + 1);
    EXPECT_EQ(entriesWith(entries, {{"ZVD_ACTION", "signal-driver"}}), 1u);
    EXPECT_EQ(entriesWith(entries, {{"ZVD_ACTION", "signal-driver"},
                                    {"ZVD_OUTCOME", "signalled"},
                                    {"ZVD_PID", driver},
                                    {"ZVD_USER", "nobody"},
                                    {"ZVD_UID", "65534"},
                                    {"ZVD_EXE", kBundle + "/AppRun"},
                                    {"_UID", "0"}}),
              1u);
    EXPECT_EQ(entriesWith(entries, {{"ZVD_ACTION", "unknown-request"}, {"ZVD_OUTCOME", "refused"}}),
              2u);
    EXPECT_EQ(entriesWith(entries,
                          {{"ZVD_ACTION", "interrupt-drivers"},
                           {"ZVD_OUTCOME", "refused"},
                           {"ZVD_REASON", "the drivers have been interrupted once in this session "
                                          "already"}}),
              1u);
    EXPECT_EQ(entriesWith(entries, {{"ZVD_ACTION", "interrupt-drivers"},
                                    {"ZVD_OUTCOME", "done"},
                                    {"ZVD_ENDED", "1"}}),
              1u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, HelperRequestTest,
    ::testing::Values(
        BadRequest{"InsertAnotherProgram", "insert\t/usr/bin/id\n"},
        BadRequest{"InsertARelativeTarget", "insert\tCorvantile.app\n"},
        BadRequest{"InsertBelowTheBundle", "insert\t" + kBundle + "/Contents\n"},
        BadRequest{"InsertThroughDotDot", "insert\t" + kBundle + "/../../../tmp\n"},
        BadRequest{"InsertWithATrailingSlash", "insert\t" + kBundle + "/\n"},
        BadRequest{"InsertWithoutTarget", "insert\n"},
        BadRequest{"RemoveWithASlash", "remove\tup/victim.desktop\n"},
        BadRequest{"RemoveThroughDotDot", "remove\t../../home/victim.desktop\n"},
        BadRequest{"RemoveDotDotName", "remove\t..desktop\n"},
        BadRequest{"RemoveAnotherSuffix", "remove\tnotes.txt\n"},
        BadRequest{"RemoveAnotherApplicationsEntry", "remove\tother.desktop\n"},
        BadRequest{"RemoveAMissingEntry", "remove\tmissing.desktop\n"},
        BadRequest{"RemoveALongName", "remove\t" + std::string(300, 'a') + ".desktop\n"},
        BadRequest{"RemoveWithAnExtraField", "remove\tdriver.desktop\tmore\n"},
        BadRequest{"RemoveWithACarriageReturn", "remove\tdriver.desktop\r\n"},
        BadRequest{"RemoveWithANulByte", std::string("remove\tdriver.desktop\0x\n", 24)},
        BadRequest{"RemoveSeparatedByASpace", "remove driver.desktop\n"},
        BadRequest{"RemoveTruncated", "remove\tdriver.desktop"},
        BadRequest{"RunAnotherTool", "run\t/bin/sh\t-c\tid\n"},
        BadRequest{"RunTheToolOnRoot", "run\t/bin/rm\t-rf\t--one-file-system\t/\n"},
        BadRequest{"RunTheToolWithoutOneFileSystem",
                   "run\t/bin/rm\t-rf\t/" + kStagedInstallFolder + "\n"},
        BadRequest{"RunTheToolWithAnExtraArgument", kRemovalRequest + "\t/etc\n"},
        BadRequest{"RunTheToolOnTheBundle",
                   "run\t/bin/rm\t-rf\t--one-file-system\t" + kBundle + "\n"},
        BadRequest{"PurgeAnotherPackage", "purge-package\tlibc6\n"},
        BadRequest{"PurgeWithAnOption", "purge-package\t--force-all\n"},
        // dpkg of this machine has no such package: nothing to purge.
        BadRequest{"PurgeAPackageDpkgDoesNotHave", "purge-package\n"},
        BadRequest{"RunThePackageManager", "run\t/usr/bin/dpkg\t--purge\tzorvane-vyx-drivers\n"},
        // A client's word about which process is a driver is never taken.
        BadRequest{"InterruptOneProcess", "interrupt\t" + std::to_string(::getpid()) + "\n"},
        BadRequest{"InterruptOneProcessAsNamed",
                   "interrupt\t" + std::to_string(::getpid()) + "\tnamed\n"},
        BadRequest{"InterruptDriversWithAnId",
                   "interrupt-drivers\t" + std::to_string(::getpid()) + "\n"},
        BadRequest{"InterruptDriversNamed", "interrupt-drivers\tnamed\n"},
        BadRequest{"RunningDriversWithAnId",
                   "running-drivers\t" + std::to_string(::getpid()) + "\n"},
        BadRequest{"UnknownWord", "chmod\t777\t/etc\n"}, BadRequest{"EmptyLine", "\n"},
        BadRequest{"OversizedLine", "remove\t" + std::string(1 << 20, 'a') + ".desktop\n"},
        BadRequest{"OversizedAndTruncated", std::string(1 << 16, 'x')}),
    [](const ::testing::TestParamInfo<BadRequest>& info) { return info.param.what; });

} // namespace
