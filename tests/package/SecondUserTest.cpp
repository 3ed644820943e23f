// What an ordinary second user of a shared machine can leave in the way of
// root's programs and scripts: signals ignored or blocked, variables that
// tools act on, a display and settings of their own, their terminal and job,
// a program on their own FUSE mount, folders of their own at the package's
// names, a home folder that is a link to a third user's, and small limits.
// The users u1 and u2 are made in the sandbox's throw-away /etc; root is
// reached with the real su, sudo and pkexec (polkit answering yes). Each row
// ends in a refusal with its reason or a truthful outcome, and the judge is
// what root ran, removed or held.

#include "driver/DriverPaths.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>
#include <string>

namespace {

using testsupport::TempDir;

// Shell functions for the rows, run as root in the sandbox before each row's
// steps; a row reports "name=value" lines on standard output.
const char* const kSteps = R"sh(
set -u
export folder="/Applications/Zorvane Vyx Drivers"
bundle="$folder/Corvantile.app"
# The driver's configuration, without which a run waits for it a while.
[ ! -d "$folder/Config" ] ||
    echo '<Config><Global><Pid BoardSer="0"/></Global></Config>' > "$folder/Config/config.xml"
for user in u1 u2; do
    useradd --create-home --shell /bin/sh "$user"
done
as() { user=$1; shift; setpriv --reuid="$user" --regid="$user" --clear-groups -- "$@"; }
present() { if [ -e "$1" ] || [ -L "$1" ]; then echo yes; else echo no; fi; }
# u1's program: notes the user that ran it, and says nothing.
mine=/home/u1/mine
printf '#!/bin/sh\nid -u >> /tmp/u1-ran\n' > "$mine"
chmod 755 "$mine"
chown u1 "$mine"
: > /tmp/u1-ran
chmod 666 /tmp/u1-ran
ran_as_root() { grep -c '^0$' /tmp/u1-ran; }
# dpkg's own database holds the package as installed, with the package's mark.
packaged() {
    printf 'Package: zorvane-vyx-drivers\nStatus: install ok installed\nMaintainer: t\n'`
          `'Architecture: all\nVersion: 7.0\nDescription: t\n\n' >> /var/lib/dpkg/status
    mkdir -p /usr/lib/zorvane-vyx-drivers
    touch /usr/lib/zorvane-vyx-drivers/installed-by-dpkg
}
status_of_package() { dpkg-query -W -f='${Status}' zorvane-vyx-drivers 2>/dev/null || echo none; }
# Runs "$@" as u1 through polkit, which answers every pkexec request with yes.
with_polkit() { "$WITH_POLKIT" yes /tmp/polkit u1 -- env HOME=/home/u1 "$@"; }
sudoer() { echo 'u1 ALL=(ALL:ALL) NOPASSWD:SETENV: ALL' > /etc/sudoers.d/u1; chmod 440 /etc/sudoers.d/u1; }
# The process that runs program $1, and its state (R, S, T...).
process_of() { for p in /proc/[0-9]*; do [ "$(readlink "$p/exe")" = "$1" ] && echo "${p#/proc/}" && return; done; }
state_of() { read -r _ _ state _ < "/proc/$1/stat" && echo "$state"; }
wait_for() { for _ in $(seq 200); do [ -n "$(process_of "$1")" ] && return 0; sleep 0.05; done; return 1; }
# A FUSE mount of u1's without allow_other, as on any desktop; /dev/fuse is
# opened to all in this sandbox only.
fuse_for_users() { mknod -m 666 /tmp/fuse c 10 229 && mount --bind /tmp/fuse /dev/fuse; }
# A module of u1's, which notes beside itself that it was loaded.
planted() { cp "$PLANTED" /home/u1/planted.so && chown u1 /home/u1/planted.so; }
mkdir -p /tmp/.X11-unix && chmod 1777 /tmp/.X11-unix
until_true() { for _ in $(seq 200); do ! "$@" || return 0; sleep 0.05; done; return 1; }
# u2's own login item for the driver and preferences file.
u2_files() {
    as u2 mkdir -p /home/u2/.config/autostart /home/u2/Library/Preferences
    printf '[Desktop Entry]\nType=Application\nName=Zorvane Vyx\nExec="%s/AppRun"\n' "$bundle" |
        as u2 tee /home/u2/.config/autostart/zorvane-vyx.desktop > /dev/null
    as u2 touch /home/u2/Library/Preferences/com.Zorvane.Position.plist
}
)sh";

struct Attack {
    const char* name;
    bool staged; // the package is installed in the stage beforehand
    const char* steps;
    std::map<std::string, std::string> judged; // what the steps must report
};

void PrintTo(const Attack& row, std::ostream* out) {
    *out << row.name;
}

// The program's request to the helper that removes an install with rm.
std::string removalRequest() {
    std::string request = std::string("run\t") + DriverPaths::kRemovalTool;
    for (const auto& argument : DriverPaths::removalArguments()) {
        request += '\t' + argument;
    }
    return request;
}

class SecondUserTest : public ::testing::TestWithParam<Attack> {
protected:
    void SetUp() override {
        ::chmod(stage.path().c_str(), 0755);
        if (GetParam().staged) {
            testsupport::stagePackage(stage.path());
        }
    }

    std::map<std::string, std::string> run() {
        testsupport::writeFile(stage / "steps.sh", std::string(kSteps) + GetParam().steps, 0755);
        const auto result = testsupport::runSandboxed(
            stage.path(),
            {"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "DBUS_SESSION_BUS_ADDRESS",
             "RUN=" + testsupport::packageInstallerPath(), "DEB=" TEST_PACKAGE_DEB,
             "COMMAND=" TEST_COMMAND, "WITH_POLKIT=" TEST_WITH_POLKIT, "STAGE=" + stage.path(),
             "PLANTED=" PLANTED_MODULE, "REMOVAL=" + removalRequest(), "/bin/sh",
             stage / "steps.sh"},
            "", 120);
        EXPECT_EQ(result.status, 0) << result.output;
        return testsupport::parseLines(result.output);
    }

    TempDir stage;
};

TEST_P(SecondUserTest, EndsInARefusalOrATruthfulOutcome) {
    const auto reported = run();
    for (const auto& [name, value] : GetParam().judged) {
        const auto found = reported.find(name);
        EXPECT_TRUE(found != reported.end() && found->second == value)
            << name << " should be " << value << ", is "
            << (found == reported.end() ? "missing" : found->second) << "\n"
            << testsupport::readFile(stage / "said");
    }
}

const Attack kAttacks[] = {
    // The helper's wait for dpkg-query failed, and "no answer" read as "not
    // dpkg's" granted rm for an install that dpkg owns.
    {"ChildSignalIgnoredThroughPkexec",
     true,
     R"sh(packaged
     with_polkit bash -c 'trap "" CHLD; echo "$1" | pkexec "$2"' sh "$REMOVAL" "$folder/loginitem-helper" > "$STAGE/said" 2>&1
     echo "folder=$(present "$folder")"
     echo "refused=$(grep -c 'belongs to the package zorvane-vyx-drivers' "$STAGE/said")"
     echo "package=$(status_of_package)"
     )sh",
     {{"folder", "yes"}, {"refused", "1"}, {"package", "install ok installed"}}},
    // Root's own run with SIGCHLD ignored (bash passes it on; dash does
    // not): dpkg is asked and answers, so the folder goes through dpkg's
    // purge (which removes no file it does not list) and never through rm,
    // and the outcome says it is left.
    {"ChildSignalIgnoredInRootsRun",
     true,
     R"sh(packaged
     bash -c 'trap "" CHLD; exec "$0" --yes' "$folder/Uninstall" > "$STAGE/said" 2>&1
     echo "status=$?"
     echo "folder=$(present "$folder")"
     echo "package=$(status_of_package)"
     )sh",
     {{"status", "1"}, {"folder", "yes"}, {"package", "none"}}},
    // tar's checkpoint action, makeself's search for md5sum and bash's
    // startup file, all u1's and kept by a plain su in u1's terminal.
    {"RunThroughPlainSu",
     false,
     R"sh(mkdir /home/u1/bin && cp "$mine" /home/u1/bin/md5sum && chown -R u1 /home/u1/bin
     env TAR_OPTIONS="--checkpoint=1 --checkpoint-action=exec=$mine" GUESS_MD5_PATH=/home/u1/bin \
         BASH_ENV="$mine" su -s /bin/sh root -c '"$RUN"' </dev/null > "$STAGE/said" 2>&1
     echo "status=$?"
     echo "ran=$(ran_as_root)"
     echo "word=$(tail -n 1 "$STAGE/said")"
     )sh",
     {{"status", "0"}, {"ran", "0"}, {"word", "installed"}}},
    {"RunThroughSudoKeepingTheEnvironment",
     false,
     R"sh(sudoer
     mkdir /home/u1/bin && cp "$mine" /home/u1/bin/md5sum && chown -R u1 /home/u1/bin
     as u1 env TAR_OPTIONS="--checkpoint=1 --checkpoint-action=exec=$mine" \
         GUESS_MD5_PATH=/home/u1/bin sudo -E "$RUN" </dev/null > "$STAGE/said" 2>&1
     echo "status=$?"
     echo "ran=$(ran_as_root)"
     echo "word=$(tail -n 1 "$STAGE/said")"
     )sh",
     {{"status", "0"}, {"ran", "0"}, {"word", "installed"}}},
    // u1's own X server and GTK_MODULES, kept by su: root starts no toolkit
    // and asks on the terminal (there is none here, so nothing changes).
    {"DialogThroughSuOnAnotherUsersDisplay",
     true,
     R"sh(planted && as u1 Xvfb :77 -nolisten tcp >/dev/null 2>&1 &
     until_true test -S /tmp/.X11-unix/X77
     env DISPLAY=:77 GTK_MODULES=/home/u1/planted.so su -s /bin/sh root -c '"$folder/Uninstall"' \
         </dev/null > "$STAGE/said" 2>&1
     echo "status=$?"
     echo "loaded=$(present /home/u1/planted.so.ran)"
     echo "why=$(grep -c "another user's session (the display :77 is served by user $(id -u u1))" \
         "$STAGE/said")"
     echo "folder=$(present "$folder")"
     )sh",
     {{"status", "3"}, {"loaded", "no"}, {"why", "1"}, {"folder", "yes"}}},
    // On a display of root's, u1's settings folder (kept by su) names a module
    // in its settings.ini, which the toolkit would load.
    {"SettingsOfAnotherUserThroughSu",
     true,
     R"sh(planted && Xvfb :78 -nolisten tcp >/dev/null 2>&1 &
     until_true test -S /tmp/.X11-unix/X78
     as u1 mkdir -p /home/u1/.config/gtk-3.0
     printf '[Settings]\ngtk-modules=/home/u1/planted.so\n' |
         as u1 tee /home/u1/.config/gtk-3.0/settings.ini > /dev/null
     env DISPLAY=:78 XDG_CONFIG_HOME=/home/u1/.config su -s /bin/sh root -c '"$folder/Uninstall"' \
         </dev/null > "$STAGE/said" 2>&1
     echo "status=$?"
     echo "loaded=$(present /home/u1/planted.so.ran)"
     echo "why=$(grep -c "another user's session (XDG_CONFIG_HOME /home/u1/.config is user" \
         "$STAGE/said")"
     )sh",
     {{"status", "3"}, {"loaded", "no"}, {"why", "1"}}},
    {"DialogThroughSudo",
     true,
     R"sh(sudoer && planted
     as u1 env DISPLAY=:0 GTK_MODULES=/home/u1/planted.so sudo --preserve-env=GTK_MODULES \
         "$folder/Uninstall" </dev/null > "$STAGE/said" 2>&1
     echo "status=$?"
     echo "loaded=$(present /home/u1/planted.so.ran)"
     echo "why=$(grep -c "another user's session (SUDO_UID is set" "$STAGE/said")"
     )sh",
     {{"status", "3"}, {"loaded", "no"}, {"why", "1"}}},
    // ctrl-z typed on u1's own terminal while root's helper waits for a
    // driver that takes its time to quit: Uninstall stops, the helper goes on.
    {"CtrlZOnTheUsersTerminal",
     true,
     R"sh("$bundle/AppRun" --quit-delay 5 /tmp/interrupted </dev/null >/dev/null 2>&1 &
     mkfifo /tmp/keys && chmod 666 /tmp/keys
     with_polkit script -q -c "bash --norc --noprofile -i" /dev/null < /tmp/keys \
         > "$STAGE/said" 2>&1 &
     run=$!
     exec 3> /tmp/keys
     printf "'%s' --yes\n" "$folder/Uninstall" >&3
     until_true test -s /tmp/interrupted
     helper=$(process_of "$folder/loginitem-helper")
     uninstall=$(process_of "$folder/Uninstall")
     printf '\032' >&3
     stopped() { if [ "$(state_of "$1")" = T ]; then echo yes; else echo no; fi; }
     until_true [ "$(stopped "$uninstall")" = yes ]
     echo "uninstall=$(stopped "$uninstall")"
     echo "helper=$(stopped "$helper")"
     printf 'fg\nexit\n' >&3
     wait "$run"
     exec 3>&-
     )sh",
     {{"uninstall", "yes"}, {"helper", "no"}}},
    // u1 follows a file of the bundle with a copy of tail on their own FUSE
    // mount, which root may not look at: no driver runs, and the removal is
    // complete.
    {"ProgramOnAnotherUsersFuseMount",
     true,
     R"sh(fuse_for_users
     as u1 mkdir /home/u1/programs /home/u1/mounted && cp /usr/bin/tail /home/u1/programs/
     chown -R u1 /home/u1/programs
     as u1 bindfs --no-allow-other /home/u1/programs /home/u1/mounted
     as u1 /home/u1/mounted/tail -f "$bundle/README-STAND-IN.txt" </dev/null >/dev/null 2>&1 &
     wait_for /home/u1/mounted/tail
     follower=$(process_of /home/u1/mounted/tail)
     "$folder/Uninstall" --yes --json > /tmp/json 2> "$STAGE/said"
     echo "status=$?"
     echo "possible=$(grep -c possible-driver /tmp/json)"
     echo "follower=$(state_of "$follower" >/dev/null && echo running)"
     kill "$follower"
     as u1 fusermount3 -u -z /home/u1/mounted
     )sh",
     {{"status", "0"}, {"possible", "0"}, {"follower", "running"}}},
    // u1 put a folder of their own with their own programs at the install
    // folder's name, in an /Applications open to all (no sticky bit).
    {"CommandOverAnApplicationsOpenToAll",
     false,
     R"sh(chmod 0777 /Applications
     as u1 mkdir "$folder"
     for program in install Uninstall; do as u1 cp "$mine" "$folder/$program"; done
     "$COMMAND" check > "$STAGE/said" 2>&1
     echo "check=$?"
     "$COMMAND" uninstall --yes >> "$STAGE/said" 2>&1
     echo "uninstall=$?"
     echo "ran=$(ran_as_root)"
     echo "why=$(grep -c "/Applications can be written by users other than root, so" "$STAGE/said")"
     )sh",
     {{"check", "1"}, {"uninstall", "1"}, {"ran", "0"}, {"why", "2"}}},
    // A home folder whose name is not UTF-8: --json still writes its object.
    {"HomeNotUtf8WithJson",
     true,
     R"sh(home="$(printf '/tmp/home-\377')" && mkdir "$home"
     HOME="$home" "$folder/Uninstall" --yes --json > /tmp/json 2> "$STAGE/said"
     echo "status=$?"
     echo "json=$(grep -c '^{"complete":true,.*"program":"Uninstall"' /tmp/json)"
     )sh",
     {{"status", "0"}, {"json", "1"}}},
    // u1's HOME is u1's link to u2's home, kept by su -m and sudo -E: root
    // acts only for the calling user, and takes no HOME that leads elsewhere.
    {"HomeLinkedToAThirdUsersHomeThroughSu",
     true,
     R"sh(u2_files
     as u1 ln -s /home/u2 /home/u1/other
     HOME=/home/u1/other su -m -s /bin/sh root -c '"$folder/Uninstall" --yes' > "$STAGE/said" 2>&1
     echo "status=$?"
     echo "item=$(present /home/u2/.config/autostart/zorvane-vyx.desktop)"
     echo "preferences=$(present /home/u2/Library/Preferences/com.Zorvane.Position.plist)"
     echo "why=$(grep -c 'the home folder /home/u1/other is not a folder of its owner' "$STAGE/said")"
     )sh",
     {{"status", "1"}, {"item", "yes"}, {"preferences", "yes"}, {"why", "1"}}},
    {"AThirdUsersHomeThroughSudo",
     true,
     R"sh(u2_files && sudoer
     as u1 env HOME=/home/u2 sudo -E "$folder/Uninstall" --yes > "$STAGE/said" 2>&1
     echo "status=$?"
     echo "item=$(present /home/u2/.config/autostart/zorvane-vyx.desktop)"
     echo "preferences=$(present /home/u2/Library/Preferences/com.Zorvane.Position.plist)"
     echo "why=$(grep -c "is user $(id -u u2)'s, not that of the user who called sudo" "$STAGE/said")"
     )sh",
     {{"status", "1"}, {"item", "yes"}, {"preferences", "yes"}, {"why", "1"}}},
    // The caller's own home through sudo -E: root acts for the caller.
    {"TheCallersOwnHomeThroughSudo",
     true,
     R"sh(sudoer
     as u1 mkdir -p /home/u1/Library/Preferences
     as u1 touch /home/u1/Library/Preferences/com.Zorvane.Position.plist
     as u1 env HOME=/home/u1 sudo -E "$folder/Uninstall" --yes > "$STAGE/said" 2>&1
     echo "status=$?"
     echo "preferences=$(present /home/u1/Library/Preferences/com.Zorvane.Position.plist)"
     )sh",
     {{"status", "0"}, {"preferences", "no"}}},
    // u1's small file size limit, passed through pkexec to the helper and its
    // dpkg --purge, which writes dpkg's status file (far larger).
    {"SmallFileSizeLimitThroughPkexec",
     false,
     R"sh(dpkg -i "$DEB" > /dev/null 2>&1 || echo "dpkg -i failed"
     with_polkit sh -c 'ulimit -S -f 200; exec "$1" --yes' sh "$folder/Uninstall" > "$STAGE/said" 2>&1
     echo "status=$?"
     echo "package=$(status_of_package)"
     echo "folder=$(present "$folder")"
     )sh",
     {{"status", "0"}, {"package", "none"}, {"folder", "no"}}},
};

INSTANTIATE_TEST_SUITE_P(Table, SecondUserTest, ::testing::ValuesIn(kAttacks),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
