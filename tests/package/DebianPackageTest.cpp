// The Debian package, installed, repaired and removed by dpkg in the test
// sandbox, whose overlay makes dpkg's database a throw-away: the maintainer
// scripts do through the programs what the self-extracting installer and
// Uninstall do, the two formats never install over each other, and lintian
// finds nothing but the one rule the package breaks on purpose.

#include "tests/package/PackageLayout.h"
#include "tests/support/TestSupport.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace {

using testsupport::TempDir;

// Shell functions for the steps of a case, run as root in the sandbox with
// DEB, RUN and NOTES set; each reports "name=value" lines on standard output.
const char* const kSteps = R"sh(
set -u
folder="/Applications/Zorvane Vyx Drivers"
bundle="$folder/Corvantile.app"
entries() { grep -lF "Exec=\"$bundle/AppRun\"" /etc/xdg/autostart/*.desktop 2>/dev/null; }
report() {
    echo "status=$(dpkg-query -W -f='${db:Status-Status}' zorvane-vyx-drivers 2>/dev/null ||
        echo not-installed)"
    echo "items=$(entries | wc -l)"
    echo "left=$( [ -e "$folder" ] && cd "$folder" && find . -mindepth 1 | sort | tr '\n' ' ')"
}
deb() { dpkg "$@" >>"$NOTES/dpkg.log" 2>&1; echo "dpkg=$?"; }
alive() { readlink "/proc/$1/exe" >/dev/null 2>&1; }
# Starts the driver as a login would, from what systemd's generator makes of
# the all-users items, and notes its process id where the driver keeps it.
login() {
    units="$(mktemp -d)"
    XDG_CONFIG_HOME=/nonexistent XDG_CONFIG_DIRS=/etc/xdg \
        /usr/lib/systemd/user-generators/systemd-xdg-autostart-generator \
        "$units" "$units" "$units" 2>/dev/null
    for unit in "$units"/*.service; do
        [ -e "$unit" ] || continue
        command="$(sed -n 's/^ExecStart=://p' "$unit")"
        eval "set -- $command" && "$@" </dev/null >/dev/null 2>&1 &
    done
    rm -rf "$units"
    driver=""
    for _ in $(seq 100); do
        for process in /proc/[0-9]*; do
            [ "$process/exe" -ef "$bundle/AppRun" ] && waits_for_stop "${process#/proc/}" &&
                driver="${process#/proc/}"
        done
        [ -z "$driver" ] || break
        sleep 0.05
    done
    echo "started=${driver:+1}"
    mkdir -p "$folder/Config"
    printf '<Driver><Global><Pid BoardSer="%s"/></Global></Driver>\n' "$driver" \
        >"$folder/Config/config.xml"
}
stopped() {
    for _ in $(seq 100); do alive "$driver" || break; sleep 0.05; done
    if alive "$driver"; then echo "stopped=0"; kill "$driver"; else echo "stopped=1"; fi
}
# What the desktops make of the all-users entries: how many units systemd's
# generator makes of them, and whether gio launch takes the package's entry;
# then the folder's files.
consumers() {
    units="$(mktemp -d)"
    XDG_CONFIG_HOME=/nonexistent XDG_CONFIG_DIRS=/etc/xdg \
        /usr/lib/systemd/user-generators/systemd-xdg-autostart-generator \
        "$units" "$units" "$units" 2>/dev/null
    echo "units=$(find "$units" -maxdepth 1 -name '*.service' | wc -l)"
    rm -rf "$units"
    if (cd / && gio launch /etc/xdg/autostart/Corvantile.desktop </dev/null >/dev/null 2>&1); then
        echo "gio=launched"
    else
        echo "gio=refused"
    fi
    echo "files=$(ls -A /etc/xdg/autostart | tr '\n' ' ')"
}
)sh";

// Folders of the machine that the overlay copies up when dpkg makes and
// removes the package's entries in them, or its own records.
const std::set<std::string> kCopiedUp{"var",
                                      "var/lib",
                                      "var/log",
                                      "usr",
                                      "usr/lib",
                                      "usr/share",
                                      "usr/share/doc",
                                      "usr/share/lintian",
                                      "usr/share/lintian/overrides",
                                      "usr/share/bash-completion",
                                      "usr/share/bash-completion/completions",
                                      "usr/share/applications",
                                      "usr/share/icons",
                                      "usr/share/icons/hicolor",
                                      "usr/share/icons/hicolor/scalable",
                                      "usr/share/icons/hicolor/scalable/apps"};
// The indexes of menu entries and icons that the desktop's packages rebuild
// through dpkg triggers whenever a package adds or removes one.
const std::set<std::string> kTriggeredIndexes{"usr/share/applications/mimeinfo.cache",
                                              "usr/share/icons/hicolor/icon-theme.cache"};

class DebianPackageTest : public ::testing::Test {
protected:
    // The steps append to files in $NOTES without making that folder, so the stage has to be ready
    // before run() is called.
    void SetUp() override { package::prepareStage(stage.path()); }

    // Runs `steps` after kSteps in the sandbox; the values they reported.
    std::map<std::string, std::string> run(const std::string& steps) {
        testsupport::writeFile(stage / "steps.sh", testsupport::kWaitsForStop + kSteps + steps,
                               0755);
        const auto result = testsupport::runSandboxedKeepingChanges(
            stage.path(), changes.path(),
            {"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "DBUS_SESSION_BUS_ADDRESS",
             "DEB=" + std::string(TEST_PACKAGE_DEB), "RUN=" + testsupport::packageInstallerPath(),
             "UNINSTALL_RUN=" + testsupport::programPath("uninstall-run"),
             "NOTES=" + (stage / "notes"), "/bin/sh", stage / "steps.sh"},
            "", 170);
        EXPECT_EQ(result.status, 0) << result.output;
        return testsupport::parseLines(result.output);
    }

    // deb() sends dpkg's output to this log instead of standard output, where it would mix with
    // the "name=value" lines. The tests add it to their failure messages.
    std::string dpkgLog() const { return testsupport::readFile(stage / "notes/dpkg.log"); }

    // What the sandbox recorded outside the stage beyond dpkg's own database
    // and log, and the indexes that dpkg triggers keep (man-db's of manual
    // pages, the desktop's of menu entries and icons).
    std::vector<std::string> changesBeyondDpkg() const {
        auto left = package::unaccountedChanges(changes.path(), {stage.path(), TEST_BUILD_DIR});
        left.erase(std::remove_if(left.begin(), left.end(),
                                  [](const std::string& entry) {
                                      const auto path = entry.substr(2);
                                      return path.rfind("var/lib/dpkg", 0) == 0 ||
                                             path.rfind("var/cache/man", 0) == 0 ||
                                             path == "var/log/dpkg.log" ||
                                             kTriggeredIndexes.count(path) != 0 ||
                                             (entry[0] == 'd' && kCopiedUp.count(path) != 0);
                                  }),
                   left.end());
        return left;
    }

    // Seen by both sides: the script writes its notes, the package's folder and the autostart
    // entries here, and the test reads them back.
    TempDir stage;
    // Receives what the overlay caught of writes outside the stage, for changesBeyondDpkg() to go
    // through after the run.
    TempDir changes;
};

TEST_F(DebianPackageTest, InstallsTheFolderAndOneItemThatALoginStarts) {
    // The report comes before login, which adds Config/config.xml to the folder. Nothing in this
    // case removes the package, so the script has to kill the driver itself; as the last command,
    // kill also decides the script's status.
    auto values = run("deb -i \"$DEB\"; report; login; "
                      "echo \"verify=$(dpkg --verify zorvane-vyx-drivers | wc -l)\"; kill $driver");

    EXPECT_EQ(values["dpkg"], "0") << dpkgLog();
    EXPECT_EQ(values["status"], "installed");
    EXPECT_EQ(values["items"], "1");
    // login prints 1 when it found a process whose executable is the same file as the bundle's
    // AppRun. It looks up to 100 times with pauses of 0.05 seconds, so a driver has about five
    // seconds to appear.
    EXPECT_EQ(values["started"], "1");
    // dpkg --verify prints one line for each file that differs from the package's records, so a
    // count of 0 means that it found no difference.
    EXPECT_EQ(values["verify"], "0");
    EXPECT_EQ(package::withoutPrefix(package::treeOf(stage / "Applications"), package::kFolderName),
              package::withoutPrefix(package::expectedTree(), package::kFolderName));
}

// The all-users item stays, a configuration file of the removed package, but
// neither desktop starts anything of it.
TEST_F(DebianPackageTest, RemoveStopsTheDriverAndKeepsTheItemWhereNoLoginStartsIt) {
    auto values =
        run("deb -i \"$DEB\"; login; deb -r zorvane-vyx-drivers; stopped; report; consumers");

    EXPECT_EQ(values["started"], "1");
    EXPECT_EQ(values["dpkg"], "0") << dpkgLog();
    EXPECT_EQ(values["stopped"], "1") << dpkgLog();
    EXPECT_EQ(values["status"], "config-files");
    EXPECT_EQ(values["items"], "1");
    EXPECT_EQ(values["files"], "Corvantile.desktop ");
    EXPECT_EQ(values["units"], "0");
    EXPECT_EQ(values["gio"], "refused");
    EXPECT_EQ(values["left"], "./Config ./Config/config.xml ");
}

// Each maintainer script refuses, changing nothing, an argument that dpkg
// never passes it.
TEST_F(DebianPackageTest, MaintainerScriptsRefuseAnArgumentDpkgNeverPasses) {
    const std::vector<std::string> scripts{"preinst", "postinst", "prerm", "postrm"};
    auto values = run("dpkg-deb -e \"$DEB\" \"$NOTES/control\"; deb -i \"$DEB\"; "
                      "for script in preinst postinst prerm postrm; do "
                      "\"$NOTES/control/$script\" frobnicate >\"$NOTES/$script\" 2>&1; "
                      "echo \"$script=$?\"; done; report");

    for (const auto& script : scripts) {
        const auto said = testsupport::readFile(stage / ("notes/" + script));
        EXPECT_EQ(values[script], "1") << script << ": " << said;
        EXPECT_EQ(said, "zorvane-vyx-drivers: " + script +
                            " called with unknown argument 'frobnicate'\n");
    }
    EXPECT_EQ(values["status"], "installed");
    EXPECT_EQ(values["items"], "1");
}

TEST_F(DebianPackageTest, PurgeLeavesNothingButDpkgsOwnRecords) {
    // The same steps as for a removal, but with --purge, so that what differs in the result is the
    // purge's doing.
    auto values = run("deb -i \"$DEB\"; login; deb --purge zorvane-vyx-drivers; stopped; report");

    EXPECT_EQ(values["dpkg"], "0") << dpkgLog();
    EXPECT_EQ(values["stopped"], "1") << dpkgLog();
    // report also prints this when dpkg-query fails, which it does once dpkg has no record of the
    // package.
    EXPECT_EQ(values["status"], "not-installed");
    EXPECT_EQ(values["items"], "0");
    // config.xml was written by login and is in none of dpkg's file lists, so dpkg alone would
    // have left it and the folders above it.
    EXPECT_FALSE(testsupport::exists(stage / ("Applications/" + package::kFolderName)));
    // Stricter than "items", which counts entries that start AppRun: a file left under another
    // name, such as a backup copy of the entry, would show up here.
    EXPECT_EQ(testsupport::listFolder(stage / testsupport::kGlobalAutostart),
              std::vector<std::string>{});
    EXPECT_EQ(changesBeyondDpkg(), std::vector<std::string>{});
}

// The command on the PATH runs the install folder's programs; the manual
// pages are where man finds them; a purge takes both.
struct Subcommand {
    // Used twice: as the file in $NOTES that takes the output and as the key of the exit status.
    // It must therefore differ from the script's other keys: "dpkg", "page" and "after".
    const char* name;
    // Pasted into the script without quotes, so the shell splits it: "install --help" arrives as
    // two arguments.
    const char* arguments;
    // Kept as text, since the values read back from the script are strings.
    const char* status;
    // Looked for anywhere in the output, standard error included.
    const char* says;
};

TEST_F(DebianPackageTest, TheCommandOnThePathRunsTheProgramsAndGoesWithThePackage) {
    const std::vector<Subcommand> subcommands{
        {"version", "version", "0", "Zorvane Vyx Drivers 7.0"},
        {"version-option", "--version", "0", "Zorvane Vyx Drivers 7.0"},
        {"check", "check", "0", ""},
        {"install", "install --help", "0", "--check"},
        {"uninstall", "uninstall --help", "0", "--system-only"},
        {"help", "--help", "0", "Usage: zorvane-vyx-drivers COMMAND"},
        {"unknown", "frobnicate", "2", "unknown command: frobnicate"},
        {"none", "", "2", "Usage: zorvane-vyx-drivers COMMAND"}};
    std::string steps = "deb -i \"$DEB\"; cd /; ";
    for (const auto& subcommand : subcommands) {
        steps += std::string("zorvane-vyx-drivers ") + subcommand.arguments + " >\"$NOTES/" +
                 subcommand.name + "\" 2>&1; echo \"" + subcommand.name + "=$?\"; ";
    }
    steps +=
        "echo \"page=$(man -w zorvane-vyx-drivers-uninstall)\"; "
        "echo \"entry=$(ls /usr/share/applications/zorvane-vyx-drivers-uninstall.desktop)\"; "
        "deb --purge zorvane-vyx-drivers; "
        "echo \"after=$(ls /usr/bin/zorvane-vyx-drivers /usr/share/man/man8/zorvane-vyx-drivers* "
        "/usr/share/applications/zorvane-vyx-drivers* "
        "/usr/share/icons/hicolor/scalable/apps/zorvane-vyx-drivers* 2>/dev/null)\"";

    auto values = run(steps);

    for (const auto& subcommand : subcommands) {
        const auto said = testsupport::readFile(stage / ("notes/" + std::string(subcommand.name)));
        EXPECT_EQ(values[subcommand.name], subcommand.status) << subcommand.name << ": " << said;
        EXPECT_NE(said.find(subcommand.says), std::string::npos) << subcommand.name << ": " << said;
    }
    EXPECT_EQ(values["page"], "/usr/share/man/man8/zorvane-vyx-drivers-uninstall.8.gz");
    EXPECT_EQ(values["entry"], "/usr/share/applications/zorvane-vyx-drivers-uninstall.desktop");
    EXPECT_EQ(values["dpkg"], "0") << dpkgLog();
    EXPECT_EQ(values["after"], "");
}

// bash completes the command and both programs with the words of their own
// --help, loading the completions by the command's name as bash-completion
// does, and leaves the name install to the program that has it on the PATH.
// The install program's path is completed once the package's completions are
// loaded (by completing the command or Uninstall).
struct Completion {
    const char* name;
    const char* words; // the command line up to the word completed, quoted for sh
    const char* offered;
    bool loaded = false; // the package's completions are loaded first
};

// Shell text: complete LOADED WORD... prints what bash offers for the last
// word, or "none" when no completion is there for the command.
const char* const kCompletionSteps = R"sh(
complete_words() {
    bash -c '. /usr/share/bash-completion/bash_completion
        [ "$1" = 0 ] || __load_completion zorvane-vyx-drivers
        shift
        COMP_WORDS=("$@") COMP_CWORD=$(($# - 1)) COMP_LINE="$*" COMP_POINT=${#COMP_LINE}
        __load_completion "$1"
        spec="$(complete -p -- "$1" 2>/dev/null || complete -p -- "${1##*/}" 2>/dev/null)" ||
            { echo none; exit 0; }
        function="$(printf "%s" "$spec" | sed -n "s/.* -F \([^ ]*\) .*/\1/p")"
        "$function" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
        echo "${COMPREPLY[*]}"' complete "$@"
}
)sh";

TEST_F(DebianPackageTest, BashCompletesTheCommandAndTheProgramsWithTheirOwnWords) {
    const std::vector<Completion> completions{
        {"commands", "zorvane-vyx-drivers ''",
         "--help --version -h check install uninstall version"},
        {"uninstall", "zorvane-vyx-drivers uninstall --s", "--supports --system-only"},
        {"check", "zorvane-vyx-drivers check --",
         "--check --help --json --quiet --supports --version"},
        {"version", "zorvane-vyx-drivers version ''", ""},
        {"by-name", "Uninstall --dri", "--drivers-only"},
        {"by-path", "'/Applications/Zorvane Vyx Drivers/Uninstall' --y", "--yes"},
        {"install-by-path", "'/Applications/Zorvane Vyx Drivers/install' -",
         "--check --help --json --quiet --supports --version -h -q", true},
        {"install-by-name", "install --c", "none"},
        {"install-by-name-loaded", "install --c", "none", true}};
    std::string steps = std::string(kCompletionSteps) + "deb -i \"$DEB\"; ";
    for (const auto& completion : completions) {
        steps += std::string("echo \"") + completion.name + "=$(complete_words " +
                 (completion.loaded ? "1 " : "0 ") + completion.words + ")\"; ";
    }

    auto values = run(steps);

    EXPECT_EQ(values["dpkg"], "0") << dpkgLog();
    for (const auto& completion : completions) {
        EXPECT_EQ(values[completion.name], completion.offered) << completion.words;
    }
}

// pkexec and polkitd are only recommended: dpkg installs the package on a
// machine without them (taken out of dpkg's database and off the disk, so that
// none of their scripts runs), and a user without rights is told why no prompt
// came.
TEST_F(DebianPackageTest, InstallsWithoutPolkitAndSaysWhyNoPromptCanBeHad) {
    // An empty RS makes awk read dpkg's status file in blocks parted by blank lines, one for each
    // package, and ORS puts the blank line back. The two packages' blocks are dropped. The result
    // goes to a second file first, because redirecting onto the file being read would empty it
    // before awk saw it.
    auto values =
        run("awk -v RS= -v ORS='\\n\\n' '!/^Package: (pkexec|polkitd)\\n/' /var/lib/dpkg/status "
            ">/var/lib/dpkg/status.new && mv /var/lib/dpkg/status.new /var/lib/dpkg/status; "
            "rm -f /usr/bin/pkexec; "
            "echo \"polkit=$(dpkg -l polkitd pkexec 2>/dev/null | grep -c '^ii')\"; "
            "deb -i \"$DEB\"; report; "
            "setpriv --reuid=65534 --regid=65534 --clear-groups env HOME=/nonexistent "
            "\"$folder/Uninstall\" --yes >\"$NOTES/outcome\" 2>&1; echo \"uninstall=$?\"");

    const auto outcome = testsupport::readFile(stage / "notes/outcome");
    // Checks the preparation: had the awk step missed a block, dpkg -l would still list an "ii"
    // line, and the rest would prove nothing about a machine without polkit.
    EXPECT_EQ(values["polkit"], "0");
    EXPECT_EQ(values["dpkg"], "0") << dpkgLog();
    EXPECT_EQ(values["status"], "installed");
    // The run as user 65534 has to fail with status 1 instead of waiting for a prompt; the message
    // below tells that failure from others.
    EXPECT_EQ(values["uninstall"], "1") << outcome;
    EXPECT_NE(outcome.find("Uninstall: no administrator rights: no prompt can be had, since "
                           "/usr/bin/pkexec is not installed"),
              std::string::npos)
        << outcome;
}

// Installing again: what happens to the item before, and how the package is
// installed again.
struct Repeat {
    const char* name;
    // Runs between a first install and the final report. It has to print "dpkg=" for its own
    // install, which deb() does and a direct call of apt-get must do by hand.
    const char* steps;
};

class DebianPackageRepeatTest : public DebianPackageTest,
                                public ::testing::WithParamInterface<Repeat> {};

// Whatever the steps did to the item, the same state is expected, so a new way of installing again
// needs only another Repeat.
TEST_P(DebianPackageRepeatTest, KeepsExactlyOneItem) {
    auto values = run(std::string("deb -i \"$DEB\"; ") + GetParam().steps + "; report");

    EXPECT_EQ(values["dpkg"], "0") << dpkgLog();
    EXPECT_EQ(values["status"], "installed");
    EXPECT_EQ(values["items"], "1");
    // "items" counts entries that start AppRun; the folder's size counts all its files. Together
    // they rule out a second file beside the entry, such as a copy that dpkg puts aside.
    EXPECT_EQ(testsupport::listFolder(stage / testsupport::kGlobalAutostart).size(), 1u);
}

// dpkg normally respects the deletion of a configuration file and does not put it back on a
// reinstall. In the two cases that delete the item first, the package itself has to bring it back.
INSTANTIATE_TEST_SUITE_P(
    Cases, DebianPackageRepeatTest,
    ::testing::Values(Repeat{"TwiceMore", "deb -i \"$DEB\"; deb -i \"$DEB\""},
                      Repeat{"AfterTheItemWasDeletedByHand", "rm -f $(entries); deb -i \"$DEB\""},
                      Repeat{"ByAptReinstallAfterTheItemWasDeleted",
                             "rm -f $(entries); apt-get install --reinstall -y -q \"$DEB\" "
                             ">>\"$NOTES/dpkg.log\" 2>&1; echo \"dpkg=$?\""}),
    [](const auto& info) { return std::string(info.param.name); });

// The driver's all-users item as dpkg sees it, a configuration file of the
// package: each case's steps and the values they must report.
struct Conffile {
    const char* name;
    // Follows kConffileSteps, so $entry, owner, verify and old_package can be used. The test
    // appends "</dev/null; owner; verify; report", so it must end in a command that can take a
    // redirection.
    const char* steps;
    // The keys a case cares about; others that the script reports are not compared.
    std::map<std::string, std::string> expected;
};

// The entry's path, and the same package as a version whose postinst alone
// made the entry (built in $NOTES/old.deb).
const char* const kConffileSteps = R"sh(
entry=/etc/xdg/autostart/Corvantile.desktop
owner() { echo "owner=$(dpkg -S "$entry" 2>/dev/null | cut -d: -f1)"; }
verify() { echo "verify=$(dpkg --verify zorvane-vyx-drivers | tr ' ' _ | tr '\n' ' ')"; }
old_package() {
    dpkg-deb -R "$DEB" "$NOTES/old" && rm -r "$NOTES/old/etc" "$NOTES/old/DEBIAN/conffiles" &&
        sed -i '/ etc\//d' "$NOTES/old/DEBIAN/md5sums" &&
        sed -i 's/^Version: .*/Version: 6.9/' "$NOTES/old/DEBIAN/control" &&
        dpkg-deb -b "$NOTES/old" "$NOTES/old.deb" >/dev/null
}
)sh";

class DebianPackageConffileTest : public DebianPackageTest,
                                  public ::testing::WithParamInterface<Conffile> {};

TEST_P(DebianPackageConffileTest, DpkgOwnsTheItem) {
    auto values =
        run(std::string(kConffileSteps) + GetParam().steps + " </dev/null; owner; verify; report");

    for (const auto& [key, value] : GetParam().expected) {
        EXPECT_EQ(values[key], value) << key << "\n" << dpkgLog();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DebianPackageConffileTest,
    ::testing::Values(
        Conffile{"Installed",
                 "deb -i \"$DEB\"; echo \"listed=$(dpkg-query -W -f='${Conffiles}' "
                 "zorvane-vyx-drivers | awk '{print $1}')\"",
                 {{"dpkg", "0"},
                  {"owner", "zorvane-vyx-drivers"},
                  {"listed", "/etc/xdg/autostart/Corvantile.desktop"},
                  {"verify", ""},
                  {"items", "1"}}},
        // install writes, byte for byte, what the package ships.
        Conffile{"TheSameBytesAsInstallWrites",
                 "deb -i \"$DEB\"; mv \"$entry\" \"$NOTES/shipped\"; \"$folder/install\"; "
                 "echo \"same=$(cmp -s \"$entry\" \"$NOTES/shipped\" && echo 1)\"",
                 {{"same", "1"}, {"verify", ""}, {"items", "1"}}},
        Conffile{"AnAdministratorsChangeKeptOnReinstall",
                 "deb -i \"$DEB\"; echo X-Note=kept >>\"$entry\"; deb -i \"$DEB\"; "
                 "echo \"kept=$(grep -c X-Note=kept \"$entry\")\"",
                 {{"dpkg", "0"},
                  {"kept", "1"},
                  {"verify", "??5??????_c_/etc/xdg/autostart/Corvantile.desktop "},
                  {"items", "1"}}},
        Conffile{"TakenSilentlyFromAVersionWhosePostinstMadeIt",
                 "old_package; deb -i \"$NOTES/old.deb\"; owner | sed 's/^/old-/'; "
                 "deb -i \"$DEB\"",
                 {{"dpkg", "0"},
                  {"old-owner", ""},
                  {"owner", "zorvane-vyx-drivers"},
                  {"verify", ""},
                  {"status", "installed"},
                  {"items", "1"}}},
        // An administrator's Hidden=true: kept by an install, removed by a removal.
        Conffile{"ADisabledItemKeptOnReinstall",
                 "deb -i \"$DEB\"; echo Hidden=true >>\"$entry\"; deb -i \"$DEB\"; "
                 "echo \"files=$(ls -A /etc/xdg/autostart | tr '\\n' ' ')\"; "
                 "echo \"check=$(\"$folder/install\" --check 2>/dev/null; echo $?)\"",
                 {{"dpkg", "0"}, {"files", "Corvantile.desktop "}, {"check", "3"}}},
        // A removal keeps it where no desktop starts it, for the next install.
        Conffile{"ADisabledItemKeptThroughARemoval",
                 "deb -i \"$DEB\"; echo Hidden=true >>\"$entry\"; deb -r zorvane-vyx-drivers; "
                 "consumers | sed 's/^/removed-/'; deb -i \"$DEB\"; "
                 "echo \"kept=$(grep -cx Hidden=true \"$entry\")\"; "
                 "echo \"check=$(\"$folder/install\" --check 2>/dev/null; echo $?)\"",
                 {{"dpkg", "0"},
                  {"removed-files", "Corvantile.desktop "},
                  {"removed-units", "0"},
                  {"removed-gio", "refused"},
                  {"kept", "1"},
                  {"check", "3"},
                  {"status", "installed"},
                  {"items", "1"}}},
        // A removal that dpkg takes back after prerm puts the item back.
        Conffile{"PutBackWhenARemovalIsTakenBack",
                 "deb -i \"$DEB\"; echo X-Note=kept >>\"$entry\"; "
                 "info=/var/lib/dpkg/info/zorvane-vyx-drivers; \"$info.prerm\" remove >/dev/null "
                 "2>&1; echo \"aside=$(ls -A /etc/xdg/autostart | tr '\\n' ' ')\"; "
                 "\"$info.postinst\" abort-remove >/dev/null 2>&1; "
                 "echo \"kept=$(grep -cx X-Note=kept \"$entry\")\"; "
                 "echo \"files=$(ls -A /etc/xdg/autostart | tr '\\n' ' ')\"",
                 {{"aside", "Corvantile.desktop.removing "},
                  {"kept", "1"},
                  {"files", "Corvantile.desktop "},
                  {"items", "1"}}},
        Conffile{"RemovedOnPurgeEvenWhenChanged",
                 "deb -i \"$DEB\"; echo X-Note=kept >>\"$entry\"; "
                 "deb --purge zorvane-vyx-drivers; "
                 "echo \"files=$(ls -A /etc/xdg/autostart | wc -l)\"",
                 {{"dpkg", "0"}, {"files", "0"}, {"status", "not-installed"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// How a run of Uninstall's removal is started on a dpkg install.
struct Uninstaller {
    const char* name;
    // Runs after login, so $driver holds the process id of a running driver. Its exit status must
    // be 0 when the removal succeeded.
    const char* command;
};

class DebianPackageUninstallTest : public DebianPackageTest,
                                   public ::testing::WithParamInterface<Uninstaller> {};

TEST_P(DebianPackageUninstallTest, RemovesThePackageThroughDpkg) {
    // In a pipeline the redirection and $? belong to the last command. For the helper's case that
    // is grep -qx, so 0 means that the helper answered with exactly the line "ok exited 0".
    auto values = run(std::string("deb -i \"$DEB\"; login; ") + GetParam().command +
                      " >\"$NOTES/outcome\" 2>&1; echo \"uninstall=$?\"; stopped; report");

    EXPECT_EQ(values["uninstall"], "0") << testsupport::readFile(stage / "notes/outcome");
    EXPECT_EQ(values["stopped"], "1");
    // Uninstall has to purge: a plain removal would leave "config-files" here, as the test of dpkg
    // -r shows.
    EXPECT_EQ(values["status"], "not-installed");
    EXPECT_EQ(values["items"], "0");
    EXPECT_FALSE(testsupport::exists(stage / ("Applications/" + package::kFolderName)));
    EXPECT_EQ(changesBeyondDpkg(), std::vector<std::string>{});
}

// The three ways start from the same state and must end in the same one, whether the removal is
// asked for with the driver's process id, on the command line or through the helper's standard
// input.
INSTANTIATE_TEST_SUITE_P(
    Cases, DebianPackageUninstallTest,
    ::testing::Values(Uninstaller{"TheDialogsRun", "\"$UNINSTALL_RUN\" \"$driver\""},
                      Uninstaller{"TheCommandLine", "\"$folder/Uninstall\" --yes"},
                      Uninstaller{"TheHelpersRequest", "echo purge-package | "
                                                       "\"$folder/loginitem-helper\" | "
                                                       "grep -qx 'ok exited 0'"}),
    [](const auto& info) { return std::string(info.param.name); });

// While dpkg installs a package of its own whose preinst sleeps, dpkg holds
// its locks as another package manager would (apt, unattended-upgrades):
// Uninstall run by root waits for them, saying so, or changes nothing.
const char* const kHeldLock = R"sh(
hold_lock() {
    mkdir -p "$NOTES/holder/DEBIAN"
    printf 'Package: zv-lock-holder\nVersion: 1\nArchitecture: all\nMaintainer: Tests <tests@example.invalid>\nDescription: holds the lock\n' \
        >"$NOTES/holder/DEBIAN/control"
    printf '#!/bin/sh\ntouch "%s/holding"\nsleep %s\n' "$NOTES" "$1" >"$NOTES/holder/DEBIAN/preinst"
    chmod 0755 "$NOTES/holder/DEBIAN/preinst"
    dpkg-deb -b "$NOTES/holder" "$NOTES/holder.deb" >/dev/null
    dpkg -i "$NOTES/holder.deb" >>"$NOTES/dpkg.log" 2>&1 &
    holder=$!
    until [ -e "$NOTES/holding" ]; do sleep 0.05; done
}
uninstall() {
    "$folder/Uninstall" "$@" >"$NOTES/stdout" 2>"$NOTES/stderr"; echo "uninstall=$?"
}
)sh";

class DebianPackageLockTest : public DebianPackageTest {
protected:
    std::map<std::string, std::string> runHeld(const std::string& steps) {
        return run(std::string(kHeldLock) + "deb -i \"$DEB\"; login; " + steps);
    }
    std::string output() const { return testsupport::readFile(stage / "notes/stdout"); }
    std::string errors() const { return testsupport::readFile(stage / "notes/stderr"); }
};

// With --json, standard output holds the object and nothing else: dpkg's own
// lines, the wait's included, go to standard error.
TEST_F(DebianPackageLockTest, UninstallWaitsForAnotherPackageManagerThenRemovesEverything) {
    auto values = runHeld("hold_lock 3; uninstall --yes --json; wait $holder; stopped; report");

    EXPECT_EQ(values["uninstall"], "0") << errors();
    EXPECT_EQ(values["stopped"], "1");
    EXPECT_EQ(values["status"], "not-installed");
    EXPECT_EQ(values["items"], "0");
    EXPECT_TRUE(std::regex_search(
        errors(), std::regex("Uninstall: waiting for another package manager: "
                             "/var/lib/dpkg/lock-frontend is held by process [0-9]+ \\(dpkg\\); "
                             "at most 60 s\n")))
        << errors();
    EXPECT_NE(errors().find("Removing zorvane-vyx-drivers"), std::string::npos) << errors();
    ASSERT_TRUE(nlohmann::json::accept(output())) << output();
    EXPECT_EQ(nlohmann::json::parse(output()).value("complete", false), true) << output();
}

// Removing the all-users item and then failing the purge would leave dpkg
// believing the package installed while no login starts the driver.
TEST_F(DebianPackageLockTest, UninstallChangesNothingWhileThePackageManagerStaysBusy) {
    auto values = runHeld("hold_lock 90; uninstall --yes --json; "
                          "echo \"running=$(alive \"$driver\" && echo 1)\"; report");

    EXPECT_EQ(values["uninstall"], "1") << errors();
    EXPECT_EQ(values["running"], "1");
    EXPECT_EQ(values["status"], "installed");
    EXPECT_EQ(values["items"], "1");
    EXPECT_TRUE(
        testsupport::exists(stage / ("Applications/" + package::kFolderName + "/Uninstall")));
    EXPECT_NE(errors().find("/var/lib/dpkg/lock-frontend is still held by process"),
              std::string::npos)
        << errors();
    EXPECT_NE(errors().find("so nothing was changed"), std::string::npos) << errors();
    ASSERT_TRUE(nlohmann::json::accept(output())) << output();
    const auto object = nlohmann::json::parse(output());
    EXPECT_EQ(object.value("complete", true), false) << output();
    std::vector<std::string> left;
    for (const auto& item : object.value("left", nlohmann::json::array())) {
        left.push_back(item.value("kind", ""));
    }
    // The command, its pages and completions are the package's too, and stay with it.
    EXPECT_EQ(left, (std::vector<std::string>{"driver", "all-users-login-items", "install-folder",
                                              "command", "manual-page", "manual-page",
                                              "manual-page", "completion", "completion"}))
        << output();
}

TEST_F(DebianPackageLockTest, APreviewNamesTheHolderAndChangesNothing) {
    auto values = runHeld("hold_lock 30; uninstall --dry-run --json; "
                          "echo \"running=$(alive \"$driver\" && echo 1)\"; report");

    EXPECT_EQ(values["uninstall"], "1") << errors();
    EXPECT_EQ(values["running"], "1");
    EXPECT_EQ(values["status"], "installed");
    EXPECT_EQ(values["items"], "1");
    ASSERT_TRUE(nlohmann::json::accept(output())) << output();
    const auto blocked = nlohmann::json::parse(output()).value("would_block", nlohmann::json());
    ASSERT_EQ(blocked.size(), 1u) << output();
    EXPECT_EQ(blocked[0].value("kind", ""), "package-lock");
    EXPECT_EQ(blocked[0].value("path", ""), "/var/lib/dpkg/lock-frontend");
    EXPECT_GT(blocked[0].value("pid", 0), 0);
    EXPECT_NE(errors().find("the removal would wait for it, at most 60 s"), std::string::npos)
        << errors();
}

// One format over the other: what is installed first, what tries to install
// over it, and what the refusal says.
struct Crossing {
    const char* name;
    // Its output and status are discarded; the report taken right after it shows whether it
    // installed anything.
    const char* first;
    const char* second;
    // Must appear in what the second installer prints, so that a failure for some unrelated reason
    // does not pass as the refusal.
    const char* message;
};

class DebianPackageCrossingTest : public DebianPackageTest,
                                  public ::testing::WithParamInterface<Crossing> {};

TEST_P(DebianPackageCrossingTest, IsRefusedAndChangesNothing) {
    const auto& param = GetParam();
    // Both reports use the same names, so sed marks the first: "items=1" becomes "before-items=1",
    // and both values can be held in one map.
    auto values = run(std::string(param.first) + " >/dev/null 2>&1; report | sed 's/^/before-/'; " +
                      param.second + " >\"$NOTES/second\" 2>&1; echo \"second=$?\"; report");

    const auto output = testsupport::readFile(stage / "notes/second");
    EXPECT_NE(values["second"], "0") << output;
    EXPECT_NE(output.find(param.message), std::string::npos) << output;
    // Needed beside the comparisons below: if the first install had failed, 0 before and 0 after
    // would be equal as well.
    EXPECT_EQ(values["items"], "1");
    EXPECT_EQ(values["items"], values["before-items"]);
    EXPECT_EQ(values["status"], values["before-status"]);
    EXPECT_EQ(values["left"], values["before-left"]);
}

INSTANTIATE_TEST_SUITE_P(Cases, DebianPackageCrossingTest,
                         ::testing::Values(Crossing{"RunOverTheDebianPackage", "dpkg -i \"$DEB\"",
                                                    "\"$RUN\"",
                                                    "use apt to install, repair or remove it"},
                                           Crossing{"DebianPackageOverTheRun", "\"$RUN\"",
                                                    "dpkg -i \"$DEB\"", "uninstall it first"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Another user (nobody) in the way of root's maintainer scripts: how the
// places are left open, what that user plants there, and the package
// manager's step that follows. The user's programs note in $NOTES/ran who ran
// them; each case says whether what it must keep was kept ("kept=1").
struct Hostile {
    const char* name;
    // Has to wrap the package manager's call in step, which records its output and prints "dpkg=",
    // and to print "kept=" afterwards. Anything that prepares the attack on the folder comes
    // before step.
    const char* steps;
    bool dpkgSucceeds; // the package manager's step ends with 0 (nothing stuck)
    // The state dpkg must have for the package afterwards, in the words of report.
    const char* status;
    // Looked for in the output of the command that step ran, not in that of the preparation.
    const char* message;
};

// Shell functions for those cases: run as that user, and plant a program that
// notes its runs.
const char* const kHostileSteps = R"sh(
as_user() { setpriv --reuid=65534 --regid=65534 --clear-groups "$@"; }
planted="#!/bin/sh
id -u >>'$NOTES/ran'"
plant() { as_user sh -c 'rm -f "$1" && printf "%s\n" "$2" >"$1" && chmod 0755 "$1"' plant "$1" "$planted"; }
step() { "$@" >"$NOTES/step" 2>&1; echo "dpkg=$?"; }
)sh";

class DebianPackageHostileTest : public DebianPackageTest,
                                 public ::testing::WithParamInterface<Hostile> {};

TEST_P(DebianPackageHostileTest, RootRunsNothingOfTheUsersAndDpkgIsNotStuck) {
    const auto& param = GetParam();
    // The folder that the bind mount case mounts inside the package's Config folder; it is made
    // here, from outside the sandbox.
    testsupport::makeFolders(stage / "notes/data");
    // Stands for data that is merely mounted there: a purge that deleted recursively across the
    // mount would take this file along.
    testsupport::writeFile(stage / "notes/data/keep", "root's\n");

    auto values = run(std::string(kHostileSteps) + param.steps + "; report");

    const auto output = testsupport::readFile(stage / "notes/step");
    // A planted program appends its user id to this file, so the file's mere existence means that
    // one was run, by whichever user.
    EXPECT_FALSE(testsupport::exists(stage / "notes/ran"))
        << testsupport::readFile(stage / "notes/ran");
    // Compares two truth values, so where a failure is expected, any status other than 0 will do.
    EXPECT_EQ(values["dpkg"] == "0", param.dpkgSucceeds) << output;
    EXPECT_EQ(values["status"], param.status) << output;
    EXPECT_NE(output.find(param.message), std::string::npos) << output;
    EXPECT_EQ(values["kept"], "1") << output;
}

// Cases that spoil the place before an install expect a refusal and "not-installed". If the folder
// is opened between unpack and configure, the configure step fails and leaves "half-configured".
// Removals and purges must end with 0 even so, since a failing script would leave the package
// stuck: they skip the program or the deletion and say so.
INSTANTIATE_TEST_SUITE_P(
    Cases, DebianPackageHostileTest,
    ::testing::Values(
        Hostile{"AptInstallThroughALinkInAnApplicationsOpenToAll",
                "chmod 1777 /Applications; as_user mkdir /var/tmp/mine; "
                "as_user ln -s /var/tmp/mine \"$folder\"; "
                "step apt-get install -y -q \"$DEB\"; "
                "echo \"kept=$( [ -z \"$(ls -A /var/tmp/mine)\" ] && echo 1)\"",
                false, "not-installed", "/Applications can be written by users other than root"},
        Hostile{"InstallIntoAnApplicationsOfAnotherUser",
                "chown 65534 /Applications; step dpkg -i \"$DEB\"; "
                "echo \"kept=$( [ ! -e \"$folder\" ] && echo 1)\"",
                false, "not-installed", "/Applications is owned by user 65534, not by root"},
        Hostile{"InstallIntoAFolderOthersCanWrite",
                "mkdir -m 0777 \"$folder\"; plant \"$folder/install\"; step dpkg -i \"$DEB\"; "
                "echo \"kept=$( [ \"$(ls -A \"$folder\")\" = install ] && echo 1)\"",
                false, "not-installed", "Drivers can be written by users other than root"},
        Hostile{"InstallThroughALinkOfRoots",
                "mkdir /var/tmp/elsewhere; ln -s /var/tmp/elsewhere \"$folder\"; "
                "step dpkg -i \"$DEB\"; "
                "echo \"kept=$( [ -z \"$(ls -A /var/tmp/elsewhere)\" ] && echo 1)\"",
                false, "not-installed", "Drivers is a symbolic link"},
        Hostile{"ConfigureAfterOthersCouldWrite",
                "dpkg --unpack \"$DEB\" >/dev/null 2>&1; chmod 0777 \"$folder\"; "
                "plant \"$folder/install\"; step dpkg --configure zorvane-vyx-drivers; "
                "echo \"kept=$( [ \"$(cat \"$folder/install\")\" = \"$planted\" ] && echo 1)\"",
                false, "half-configured", "install was not run"},
        Hostile{"RemoveAfterOthersCouldWrite",
                "dpkg -i \"$DEB\" >/dev/null 2>&1; chmod 0777 \"$folder\"; "
                "plant \"$folder/Uninstall\"; step apt-get remove -y -q zorvane-vyx-drivers; "
                "echo \"kept=$( [ \"$(entries | wc -l)\" = 1 ] && echo 1)\"",
                true, "config-files", "Uninstall was not run"},
        Hostile{"PurgeOfAFolderOthersCanWrite",
                "dpkg -i \"$DEB\" >/dev/null 2>&1; touch \"$folder/Config/config.xml\"; "
                "dpkg -r zorvane-vyx-drivers >/dev/null 2>&1; chmod 0777 \"$folder\"; "
                "step dpkg --purge zorvane-vyx-drivers; "
                "echo \"kept=$( [ -e \"$folder/Config/config.xml\" ] && echo 1)\"",
                true, "not-installed", "so nothing of it was removed"},
        Hostile{"PurgeWithABindMountInside",
                "dpkg -i \"$DEB\" >/dev/null 2>&1; mkdir \"$folder/Config/data\"; "
                "mount --bind \"$NOTES/data\" \"$folder/Config/data\"; "
                "step apt-get purge -y -q zorvane-vyx-drivers; umount \"$folder/Config/data\"; "
                "echo \"kept=$( [ -e \"$NOTES/data/keep\" ] && echo 1)\"",
                true, "not-installed", "mounted at /Applications/Zorvane Vyx Drivers/Config/data"}),
    [](const auto& info) { return std::string(info.param.name); });

// Lintian's findings, each "X: package: tag [where]", apart from the notes
// ("N:") that repeat the override's reason and the informational ones ("I:"):
// every one, the pedantic ones included, must be overridden ("O:"). Its
// status counts overridden findings too when they are shown.
TEST(DebianPackageLintianTest, FindsNothingButWhatItsOverridesExplain) {
    const auto result =
        testsupport::run({"lintian", "--info", "--pedantic", "--show-overrides", TEST_PACKAGE_DEB});

    ASSERT_FALSE(result.output.empty());
    std::set<std::string> overridden;
    std::istringstream lines(result.output);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("N:", 0) == 0 || line.rfind("I:", 0) == 0) {
            continue;
        }
        ASSERT_EQ(line.rfind("O: zorvane-vyx-drivers: ", 0), 0u) << line;
        overridden.insert(line.substr(24, line.find(' ', 24) - 24));
    }
    EXPECT_EQ(overridden,
              (std::set<std::string>{"file-in-unusual-dir", "maintainer-script-calls-systemctl",
                                     "non-standard-toplevel-dir"}));
}

} // namespace
