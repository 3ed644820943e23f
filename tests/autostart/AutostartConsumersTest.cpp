// All-users entries for the driver written in odd but valid ways, judged by the
// desktops that start login items: systemd's autostart generator (whose unit is
// then run) and GLib's `gio launch`. Whatever either of them starts the driver
// from must be recognised by the programs: `install` adds no second entry next
// to it, and the uninstall run removes it. A user's own entry counts when a
// desktop that starts it reads the name "Zorvane Vyx" from it. Everything runs
// in the test sandbox, where the driver is a stand-in that notes each start.

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <map>

namespace {

using testsupport::kGlobalAutostart;
using testsupport::kUserAutostart;
using testsupport::TempDir;

using testsupport::kStagedInstallFolder;
// The path holds blanks, so standing bare in an Exec line it would be split into several words;
// the rows quote or escape it.
const std::string kDriver = testsupport::kBundle + "/AppRun";
// Has no Exec line, so a row decides itself which ones follow and in what order. The Name is not
// "Zorvane Vyx", so an entry built on this has to be recognised by the program it starts.
const std::string kHead = "[Desktop Entry]\nType=Application\nName=Corvantile\n";
const std::string kEntry = "corvantile.desktop";
// Stands for "../" as often as it takes to go from the home folder to the root.
const std::string kUp = "@UP@";

// Rows are filled in by position, so a new field belongs at the end with a default, or existing
// rows change their meaning. The fifth value of "symlinked entry" sets symlinked; the row for a
// user's Name passes false there to reach perUser with its true.
struct ConsumerCase {
    // Becomes the test's name through testName, so two labels of one table must still differ once
    // blanks and punctuation have turned into '_'.
    const char* label;
    std::string body;
    bool generatorStarts; // what the real consumers do, checked as well
    bool gioStarts;
    bool symlinked = false; // the entry is a link to a file elsewhere
    bool perUser = false; // the user's own entry, named for the driver, instead of an all-users one
    std::string fileName = kEntry;
    bool unlisted = false; // a name the generator never lists: started only by path
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter. Without it, a
// failure would show raw bytes of the row instead of the label.
void PrintTo(const ConsumerCase& row, std::ostream* out) {
    *out << row.label;
}

// Judges the entry with both consumers, then runs install and the uninstall
// run, noting each answer as a "name=value" line. The user manager runs the
// generator from the root folder and the units it makes from the home folder,
// where a session's programs start too.
const char* const kScenario = R"sh(
export XDG_CONFIG_HOME="$HOME/.config"
started() {
    for i in $(seq 20); do [ -s "$STAGE/started" ] && echo 1 && return; sleep 0.05; done
    echo 0
}
mkdir "$STAGE/units"
(cd / && XDG_CONFIG_DIRS=/etc/xdg \
    /usr/lib/systemd/user-generators/systemd-xdg-autostart-generator \
    "$STAGE/units" "$STAGE/units" "$STAGE/units" 2>/dev/null)
: > "$STAGE/started"
for unit in "$STAGE"/units/*.service; do
    [ -e "$unit" ] || continue
    command="$(sed -n 's/^ExecStart=://p' "$unit")"
    (cd "$HOME" && eval "set -- $command" && "$@" < /dev/null)
done
echo "generator=$(started)"
: > "$STAGE/started"
(cd "$HOME" && gio launch "$ENTRY" 2>/dev/null)
echo "gio=$(started)"
before=$(ls /etc/xdg/autostart | wc -l)
"$INSTALL"
echo "added=$(($(ls /etc/xdg/autostart | wc -l) - before))"
"$UNINSTALL" 0 > /dev/null
)sh";

class AutostartConsumersTest : public ::testing::TestWithParam<ConsumerCase> {
protected:
    void SetUp() override {
        ::chmod(stage.path().c_str(), 0755);
        testsupport::writeFile(stage / (kStagedInstallFolder + "/Corvantile.app/AppRun"),
                               "#!/bin/sh\necho \"$0\" >> '" + (stage / "started") + "'\n", 0755);
        // Programs beside the bundle whose names start like its own.
        for (const auto* sibling :
             {"/Corvantile.app.old/AppRun", "/Corvantile.appendix", "/Corvantile.app\r"}) {
            testsupport::writeFile(stage / (kStagedInstallFolder + sibling), "#!/bin/sh\n", 0755);
        }
        const auto& param = GetParam();
        const auto body = withWayUp(param.body);
        if (param.symlinked) {
            testsupport::writeFile(stage / "elsewhere/driver.desktop", body);
            testsupport::makeFolders(stage / kGlobalAutostart);
            ASSERT_EQ(::symlink((stage / "elsewhere/driver.desktop").c_str(), entry().c_str()), 0);
        } else {
            testsupport::writeFile(entry(), body);
        }
    }

    // `body` with kUp spelled out for the sandbox's home folder.
    std::string withWayUp(std::string body) const {
        // One "../" for each slash of the absolute path: a home of /tmp/x/home has three, which
        // gives "../../../" and leads from there to the root.
        std::string up;
        for (const char c : stage / "home") {
            up += c == '/' ? "../" : "";
        }
        // Searching from the start again after a replacement comes to an end because the inserted
        // text is made of dots and slashes and can't contain the marker. A body without the marker
        // passes unchanged.
        for (auto at = body.find(kUp); at != std::string::npos; at = body.find(kUp)) {
            body.replace(at, kUp.size(), up);
        }
        return body;
    }

    // SetUp, the scenario and the final check all take the path from here. The scenario gets it as
    // ENTRY, so the same string has to name the same file inside the sandbox as outside.
    std::string entry() const {
        const auto& param = GetParam();
        return stage / ((param.perUser ? kUserAutostart : kGlobalAutostart) + "/" + param.fileName);
    }

    // Returns the answers by name, such as "1" under "gio". The shell is started through env,
    // which puts the stage, the entry and the two programs into the script's environment.
    std::map<std::string, std::string> runScenario() {
        testsupport::writeFile(stage / "scenario.sh", kScenario, 0755);
        const auto result = testsupport::runSandboxed(
            stage.path(), {"env", "STAGE=" + stage.path(), "ENTRY=" + entry(),
                           "INSTALL=" + testsupport::programPath("install"),
                           "UNINSTALL=" + testsupport::programPath("uninstall-run"), "/bin/sh",
                           stage / "scenario.sh"});
        // The script goes on after a failing command, so this is the status of its last one, the
        // uninstall run; earlier trouble shows in the answers. EXPECT is needed because ASSERT
        // does not compile in a function that returns a value.
        EXPECT_EQ(result.status, 0);
        return testsupport::parseLines(result.output);
    }

    TempDir stage;
};

// The row's two verdicts are checked against the real consumers and also decide what install and
// the uninstall run must do. A row therefore fails when an installed consumer disagrees with it,
// even if both programs behave as the row expects.
TEST_P(AutostartConsumersTest, WhatADesktopStartsTheDriverFromIsTheDriversEntry) {
    const auto& param = GetParam();
    const auto answers = runScenario();
    // One desktop is enough: for "repeated Exec, driver last" the generator says 0 and gio 1, so
    // install must add nothing and the entry must go. An unlisted file starts when gio is handed
    // its path, but a desktop going through the folder would pass it by, so it counts as not
    // started.
    const bool started = (param.generatorStarts || param.gioStarts) && !param.unlisted;

    // at() throws when the scenario printed no line of that name, so a missing answer fails the
    // test instead of passing as an empty one.
    EXPECT_EQ(answers.at("generator"), param.generatorStarts ? "1" : "0");
    EXPECT_EQ(answers.at("gio"), param.gioStarts ? "1" : "0");
    // install looks at the all-users list only.
    EXPECT_EQ(answers.at("added"), started && !param.perUser ? "0" : "1") << "install";
    // Works both ways: an entry that starts the driver has to be gone, and an entry of another
    // program has to survive the uninstall run.
    EXPECT_EQ(testsupport::exists(entry()), !started) << "uninstall";
    if (param.symlinked) {
        // The uninstall run takes away the link and has to leave the file that it points to.
        EXPECT_TRUE(testsupport::exists(stage / "elsewhere/driver.desktop"));
    }
}

// The double quotes keep the path in one word for both readers. The line end is included, so a row
// can append further keys or groups directly.
const std::string kQuoted = "Exec=\"" + kDriver + "\"\n";

// Names in `count` made-up languages, about 80 bytes each.
std::string translations(int count) {
    // Each name has its own language, so no key repeats. 1500 of them come to about 106 KiB and
    // 18000 to about 1.26 MiB, which passes the sizes that the rows using them speak of.
    std::string names;
    for (int i = 0; i < count; ++i) {
        names += "Name[x" + std::to_string(i) + "]=" + std::string(60, 'n') + "\n";
    }
    return names;
}

// GoogleTest accepts letters, digits and '_' in the name of a parameter, so "sh -c" becomes
// "sh__c".
std::string testName(const ConsumerCase& row) {
    std::string name = row.label;
    for (auto& c : name) {
        // The cast is needed because isalnum is undefined for negative values other than EOF,
        // which a plain char can hold.
        c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return name;
}

// The two flags after a body are the generator's verdict and gio's. They part where the readers
// differ: of two Exec lines the generator takes the first and GLib the last, and GLib refuses a
// file for a junk line that the generator passes over. The NUL row states its length, 6, because a
// plain literal would end at the NUL. The large rows put Exec behind the padding, so a program
// that stops reading early would miss the driver.
INSTANTIATE_TEST_SUITE_P(
    Entries, AutostartConsumersTest,
    ::testing::Values(
        ConsumerCase{"double quotes", kHead + kQuoted, true, true},
        ConsumerCase{"single quotes", kHead + "Exec='" + kDriver + "'\n", true, true},
        ConsumerCase{"blanks escaped for the shell",
                     kHead +
                         "Exec=/Applications/Zorvane\\\\ Vyx\\\\ Drivers/Corvantile.app/AppRun\n",
                     true, true},
        ConsumerCase{"blanks escaped with one backslash",
                     kHead + "Exec=/Applications/Zorvane\\ Vyx\\ Drivers/Corvantile.app/AppRun\n",
                     false, true},
        ConsumerCase{"env with assignments", kHead + "Exec=env LANG=C VAR=1 \"" + kDriver + "\"\n",
                     true, true},
        ConsumerCase{"dot component",
                     kHead + "Exec=\"/" + kStagedInstallFolder + "/./Corvantile.app/AppRun\"\n",
                     true, true},
        ConsumerCase{"repeated Exec, driver last", kHead + "Exec=/bin/true\n" + kQuoted, false,
                     true},
        ConsumerCase{"repeated Exec, driver first", kHead + kQuoted + "Exec=/bin/true\n", true,
                     false},
        ConsumerCase{"keys with _ . and a blank",
                     kHead + "X_Under=1\nX.Dot=2\nX Blank=3\n" + kQuoted, true, true},
        ConsumerCase{"Latin-1 byte in a comment and another group",
                     kHead + "# caf\xe9\n" + kQuoted + "[X-Other]\nKey=caf\xe9\n", false, true},
        ConsumerCase{"NUL byte in a comment", kHead + std::string("# a\0b\n", 6) + kQuoted, true,
                     true},
        ConsumerCase{"byte-order mark", "\xEF\xBB\xBF" + kHead + kQuoted, true, false},
        ConsumerCase{"over 64 KiB of translations", kHead + translations(1500) + kQuoted, true,
                     true},
        ConsumerCase{"over 1 MiB of translations", kHead + translations(18000) + kQuoted, true,
                     true},
        ConsumerCase{"comment line over 1 MiB",
                     kHead + "# " + std::string(1100 * 1024, 'x') + "\n" + kQuoted, false, true},
        ConsumerCase{"group before the entry group", "[X-Other]\nKey=1\n" + kHead + kQuoted, true,
                     false},
        ConsumerCase{"key before any group", "Key=1\n" + kHead + kQuoted, true, false},
        ConsumerCase{"junk line in a later group", kHead + kQuoted + "[X-Other]\njunk line\n", true,
                     false},
        ConsumerCase{"CR LF line ends",
                     "[Desktop Entry]\r\nType=Application\r\nName=C\r\nExec=\"" + kDriver +
                         "\"\r\n",
                     true, true},
        ConsumerCase{"symlinked entry", kHead + kQuoted, true, true, true},
        ConsumerCase{"unclosed quote", kHead + "Exec=\"" + kDriver + "\n", true, false},
        ConsumerCase{"out of the bundle through ..",
                     kHead + "Exec=\"/" + kStagedInstallFolder +
                         "/Corvantile.app/../../../bin/true\"\n",
                     false, false},
        ConsumerCase{"escaped semicolon in an argument", kHead + "Exec=\"" + kDriver + "\" x\\;y\n",
                     true, true},
        ConsumerCase{"escaped semicolon, GLib refusing the file",
                     kHead + "Exec=\"" + kDriver + "\" x\\;y\n[X-Other]\njunk line\n", true, false},
        ConsumerCase{"backslash joins the next line",
                     kHead +
                         "Exec=\"/Applications/Zorvane Vyx\\\nDrivers/Corvantile.app/AppRun\"\n",
                     true, false},
        ConsumerCase{"env with options",
                     kHead + "Exec=env -i -u HOME -- VAR=1 \"" + kDriver + "\"\n", true, true},
        ConsumerCase{"env with a split string", kHead + "Exec=env -S '\"" + kDriver + "\"'\n", true,
                     true},
        ConsumerCase{"relative program, from the root folder",
                     kHead + "Exec=\"" + kStagedInstallFolder + "/Corvantile.app/AppRun\"\n", true,
                     false},
        ConsumerCase{"sh -c", kHead + "Exec=sh -c '\"" + kDriver + "\"'\n", true, true},
        ConsumerCase{"through /proc/self/root", kHead + "Exec=\"/proc/self/root" + kDriver + "\"\n",
                     true, true},
        ConsumerCase{"env %c with the driver as Name",
                     "[Desktop Entry]\nType=Application\nName=" + kDriver + "\nExec=env %c\n",
                     false, true},
        ConsumerCase{"user's Name continued on the next line",
                     "[Desktop Entry]\nType=Application\nName=Zorvane\\\nVyx\n" + kQuoted, true,
                     false, false, true},
        ConsumerCase{"no Type", "[Desktop Entry]\nName=C\n" + kQuoted, false, false},
        ConsumerCase{"another program", kHead + "Exec=/bin/true\n", false, false}),
    [](const auto& info) { return testName(info.param); });

// Entries that start the driver through a shell script, a wrapper or another
// spelling of a path, and entries of other programs beside it.
std::vector<ConsumerCase> namingCases() {
    const std::string d = "\"" + kDriver + "\"";
    const std::string app = "/" + kStagedInstallFolder + "/Corvantile.app";
    const auto exec = [](const std::string& line) { return kHead + "Exec=" + line + "\n"; };
    auto named = [&](const char* label, const std::string& file) {
        ConsumerCase row{label, kHead + kQuoted, true, true};
        row.fileName = file;
        return row;
    };
    auto hidden = named("hidden file name", ".hidden.desktop");
    hidden.generatorStarts = false;
    hidden.unlisted = true;
    return {
        {"script with a command first", exec("sh -c 'true; " + d + "'"), true, true},
        {"script with an assignment first", exec("sh -c 'A=1 " + d + "'"), true, true},
        {"script after cd", exec("sh -c 'cd / && " + d + "'"), true, true},
        {"delayed start", exec("sh -c 'sleep 0.1 && " + d + "'"), true, true},
        {"sh -ec", exec("sh -ec '" + d + "'"), true, true},
        {"sh -c --", exec("sh -c -- '" + d + "'"), true, true},
        {"bash -lc", exec("bash -lc '" + d + "'"), true, true},
        {"bash --norc -c", exec("bash --norc -c '" + d + "'"), true, true},
        {"script run as a file", exec("sh " + d), true, true},
        {"bash runs the script file", exec("bash " + d), true, true},
        {"env -C", exec("env -C / " + d), true, true},
        {"env option abbreviated", exec("env --c=/ " + d), true, true},
        {"env -v", exec("env -v " + d), true, true},
        {"env --default-signal", exec("env --default-signal=INT " + d), true, true},
        {"env grouped short options", exec("env -iu HOME " + d), true, true},
        {"env relative program from home",
         exec("env \"" + kUp + kStagedInstallFolder + "/Corvantile.app/AppRun\""), true, true},
        {"env %f", exec("env %f " + d), true, true},
        {"env %i without Icon", exec("env %i " + d), true, true},
        {"env through a doubled slash", exec("/usr//bin/env " + d), true, true},
        {"env through ..", exec("/usr/bin/../bin/env " + d), true, true},
        {"env through the own root", exec("/proc/self/root/usr/bin/env " + d), true, true},
        {".. after /dev/fd", exec("\"/dev/fd/../root" + kDriver + "\""), true, true},
        {".. after the working folder",
         exec("\"/proc/self/cwd/" + kUp + kStagedInstallFolder + "/Corvantile.app/AppRun\""), true,
         true},
        {"C escape undone by systemd",
         exec("\"/Applications/Zorvane Vyx Drivers/Corv\\\\\\\\x61ntile.app/AppRun\""), true,
         false},
        {"~ argument", exec("sh \"~/" + kUp + kStagedInstallFolder + "/Corvantile.app/AppRun\""),
         true, false},
        {"nohup", exec("nohup " + d), true, true},
        {"setsid", exec("setsid -w " + d), true, true},
        {"nice", exec("nice -n 5 " + d), true, true},
        {"timeout", exec("timeout 100 " + d), true, true},
        named("two dots in the file name", "a..b.desktop"),
        named("upper-case suffix", "x.DESKTOP"),
        hidden,
        {"GLib's last Exec, relative from home",
         kHead + "Exec=\nExec=\"" + kUp + kStagedInstallFolder + "/Corvantile.app/AppRun\"\n",
         false, true},
        {"backup copy beside the bundle", exec("\"" + app + ".old/AppRun\""), false, false},
        {"program whose name starts like the bundle", exec("\"" + app + "endix\""), false, false},
        {"program named like the bundle with a CR, for GLib", exec("\"" + app + "\"\r\r"), false,
         false},
        {"bundle folder for systemd, another program for GLib",
         kHead + "Exec=\"" + app + "\"\nExec=/bin/true\n", false, false},
        {"missing file for systemd, another program for GLib",
         kHead + "Exec=\"" + app + "/missing\"\nExec=/bin/true\n", false, false},
        {"startup phase for systemd, another program for GLib",
         kHead + "X-GNOME-Autostart-Phase=Initialization\n" + kQuoted + "Exec=/bin/true\n", false,
         false},
    };
}

// The prefix keeps these tests apart from the Entries ones, so labels have to differ within one
// table but not across the two.
INSTANTIATE_TEST_SUITE_P(Naming, AutostartConsumersTest, ::testing::ValuesIn(namingCases()),
                         [](const auto& info) { return testName(info.param); });

} // namespace
