// The programs' command line as built, in the test sandbox on a staged
// install with a running driver: arguments that change nothing, Uninstall
// without a display (on a pseudo-terminal, and with none), and --yes as root,
// with a file system mounted inside the install folder, and as a user who
// cannot get administrator rights.

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>

namespace {

using testsupport::kBundle;
using testsupport::kGlobalAutostart;
using testsupport::kPreferences;
using testsupport::kStagedInstallFolder;
using testsupport::kUserAutostart;

// Run in the sandbox: starts the driver from the bundle and notes its id in
// the configuration, runs the command (on a pseudo-terminal fed with the
// answer when ANSWER is set), stops the driver, and notes whether a file on
// the mount that MOUNT asks for is still there.
const char* const kScenario = R"sh(
data="$FOLDER/Corvantile.app/Contents/Data"
if [ -n "$MOUNT" ]; then
    mkdir -p "$data" && mount -t tmpfs scenario "$data" && echo mine > "$data/keep"
fi
"$FOLDER/Corvantile.app/AppRun" "$STAGE/driver-report" & driver=$!
for i in $(seq 100); do
    [ "$(readlink /proc/$driver/exe)" = "$FOLDER/Corvantile.app/AppRun" ] &&
        waits_for_stop $driver && break
    sleep 0.05
done
echo "<Driver><Global><Pid BoardSer=\"$driver\"/></Global></Driver>" > "$FOLDER/Config/config.xml"
if [ -n "${ANSWER+set}" ]; then
    printf '%s\n' "$ANSWER" > "$STAGE/answer"
    script -qec "$(printf '%q ' "$@")" /dev/null < "$STAGE/answer" > "$STAGE/stderr"
else
    "$@" < /dev/null > "$STAGE/stdout" 2> "$STAGE/stderr"
fi
status=$?
kill -TERM $driver 2>/dev/null
wait $driver
[ -f "$data/keep" ] && echo kept > "$STAGE/mount-report"
exit $status
)sh";

// The C library locales of the languages that the cases ask in, compiled
// for the tests into this build folder.
const std::vector<std::pair<std::string, std::string>> kLocales{
    {"de_DE", "de_DE"}, {"zh_CN", "zh_CN"}, {"fr_FR", "fr_FR"}, {"pl_PL", "pl_PL"},
    {"nl_NL", "nl_NL"}, {"tr_TR", "tr_TR"}, {"cs_CZ", "cs_CZ"}, {"sv_SE", "sv_SE"},
    {"uk_UA", "uk_UA"}, {"vi_VN", "vi_VN"}, {"th_TH", "th_TH"}, {"id_ID", "id_ID"},
    {"ar_EG", "ar_EG"}, {"he_IL", "he_IL"}};

// What a case must leave behind.
enum class Effect {
    Unchanged,    // every file as before, the driver not interrupted
    Removed,      // the package, its items and the preferences gone, the driver interrupted
    UsersOwnOnly, // the user's item and preferences gone; the folder and all-users item left
    MountKept,    // all gone but the folder, in which the mount and its file are left
};

// One run of a program and all that is expected of it. The fixture reads the row while it stages
// the files, while it builds the command and while it judges the effect, so a field can matter in
// more than one of these steps.
struct ProgramCase {
    const char* name;
    const char* program;
    std::vector<std::string> arguments;
    // NAME=value words for env. They come after its own settings and can override them:
    // DisplayNamedButNoneThere brings WAYLAND_DISPLAY back in this way.
    std::vector<std::string> environment; // the language variables
    // May hold several lines, one for each time the program asks; the script adds the last
    // newline. "vielleicht\nja" answers the first question with a word it does not know and the
    // second with yes, and "" is Enter alone.
    const char* answer;                   // typed on a pseudo-terminal; null: no terminal
    // Both the scenario's driver and the program run as this user, who also owns the staged home,
    // so the driver can be interrupted even without administrator rights.
    const char* user;                     // empty: root
    bool mount;                           // a file system mounted inside the install folder
    // In these rows 0 is done or answered, 1 that something was or would be left, 2 a usage error,
    // and 3 that the answer was no or that nobody could be asked.
    int status;
    Effect effect;
    // Has to be false for a row with an answer: the pseudo-terminal joins both streams, and the
    // script saves them in the file for standard error.
    bool onStandardOutput; // where `says` is; else standard error (or the terminal)
    // Each text has to be found, anywhere in the output and in any order.
    std::vector<std::string> says;
};

// Shows a failing row by its name; GoogleTest would print its bytes otherwise.
void PrintTo(const ProgramCase& row, std::ostream* out) {
    *out << row.name;
}

// GoogleTest makes a new fixture for each row, so each case gets its own stage. SetUp() fills it,
// runCase() runs the program on it, and expectEffect() compares what is left with the row's
// effect.
class ProgramCommandLineTest : public ::testing::TestWithParam<ProgramCase> {
protected:
    // Lays out an install in use: the package, its configuration, the login items for all users
    // and for one, and the preferences. The order counts at the end, where the home is handed over
    // only after its files are written.
    void SetUp() override {
        ::chmod(stage.path().c_str(), 0777); // the scenario's notes, also as another user
        testsupport::stagePackage(stage.path());
        // The driver writes its configuration; here the scenario does, as whoever runs it.
        testsupport::writeFile(stage / (kStagedInstallFolder + "/Config/config.xml"), "<Driver/>",
                               0666);
        ::chmod((stage / (kStagedInstallFolder + "/Config")).c_str(), 0777);
        // Made for both programs, so that for install the folder is there and only the item is
        // missing.
        testsupport::makeFolders(stage / kGlobalAutostart);
        // Cases of install start without the all-users item, so that an item added by mistake, for
        // instance by --help, shows as a change. The name is turned into a std::string because ==
        // on two C strings would compare their addresses.
        if (std::string(GetParam().program) != "install") {
            testsupport::writeFile(stage / (kGlobalAutostart + "/Corvantile.desktop"),
                                   testsupport::desktopEntry("Corvantile", kBundle + "/AppRun"));
        }
        testsupport::writeFile(stage / (kUserAutostart + "/zorvane.desktop"),
                               testsupport::desktopEntry("Zorvane Vyx", kBundle + "/AppRun"));
        // An item of another program in the same folder. It has to outlive every removal:
        // expectEffect() wants it to be the only one left there.
        testsupport::writeFile(stage / (kUserAutostart + "/mail.desktop"),
                               testsupport::desktopEntry("Mail", "/usr/bin/mail"));
        testsupport::writeFile(stage / kPreferences, "<plist/>\n");
        // The script calls waits_for_stop, so the text that brings it goes in front.
        testsupport::writeFile(stage / "scenario.sh",
                               "#!/bin/bash" + testsupport::kWaitsForStop + kScenario, 0755);
        // Recursive and after the last file in the home, because root has just written them all;
        // otherwise the user could not remove their own item and preferences. The install folder
        // stays root's, which is what YesAsAUserWithoutRights is about.
        if (*GetParam().user != '\0') {
            testsupport::run({"chown", "-R", GetParam().user, stage / "home"});
        }
        // The folder that the scenario mounts on is part of what was there before.
        if (GetParam().mount) {
            // Made before the test notes the state of the stage. If the script's mkdir made it
            // instead, DryRunWithAMountInside would find a new folder and take it for a change.
            testsupport::makeFolders(stage / (kStagedInstallFolder + "/Corvantile.app/Contents/Data"));
        }
    }

    // Puts the command together from the inside of the row and returns the program's exit status,
    // which the script keeps across its own clean-up. The files that the script leaves are read
    // afterwards, by expectEffect() and by the test.
    int runCase() {
        const auto& row = GetParam();
        // env applies its -u options before any NAME=value word, so the display variables are gone
        // unless the row sets one again.
        std::vector<std::string> command{"env",
                                         "-u",
                                         "DISPLAY",
                                         "-u",
                                         "WAYLAND_DISPLAY",
                                         "PATH=/usr/sbin:/usr/bin:/sbin:/bin",
                                         "STAGE=" + stage.path(),
                                         "FOLDER=/" + kStagedInstallFolder,
                                         "XDG_CONFIG_HOME=" + (stage / "home/.config")};
        command.insert(command.end(), row.environment.begin(), row.environment.end());
        // The script mounts when MOUNT is not empty, so the variable is left out altogether for
        // the other rows.
        if (row.mount) {
            command.push_back("MOUNT=1");
        }
        // An empty answer is passed on too, since the script asks only whether ANSWER is set. This
        // is how ChineseTerminalEnterIsNo types Enter and nothing else.
        if (row.answer != nullptr) {
            command.push_back(std::string("ANSWER=") + row.answer);
        }
        // Bash gets the script as a file, so the program's path and its arguments become "$@" in
        // it.
        command.insert(command.end(),
                       {"/bin/bash", stage / "scenario.sh", testsupport::programPath(row.program)});
        command.insert(command.end(), row.arguments.begin(), row.arguments.end());
        // The programs can speak and understand a language only as far as the C library has its
        // locale, so these are provided for the run and do not depend on what the machine has
        // installed.
        const std::string locales = testsupport::compileLocales(TEST_LOCALE_DIR, kLocales);
        return testsupport::runSandboxedWithLocales(stage.path(), locales, command, row.user, 30)
            .status;
    }

    // Has to be taken once before the run and once after it, by the same helper, for the two texts
    // to be comparable.
    std::string systemState() const { return testsupport::stageState(stage.path()); }

    // Reads everything that may have changed, then lets the effect decide what is expected of it.
    // Unchanged returns from the switch; the other three effects go on to the checks they share,
    // because in each of them the user's own item and preferences are gone and the driver was
    // interrupted.
    void expectEffect(Effect effect, const std::string& before) const {
        const bool folder = testsupport::exists(stage / kStagedInstallFolder);
        const auto global = testsupport::listFolder(stage / kGlobalAutostart);
        const auto user = testsupport::listFolder(stage / kUserAutostart);
        const bool preferences = testsupport::exists(stage / kPreferences);
        // The driver writes here which signal it got. The script sends SIGTERM after the run and
        // waits for the driver to end, so the report is complete when it is read.
        const std::string driver = testsupport::readFile(stage / "driver-report");
        const std::vector<std::string> others{"mail.desktop"};
        switch (effect) {
        case Effect::Unchanged:
            EXPECT_EQ(systemState(), before);
            // SIGTERM comes from the script's own clean-up, so it proves that the driver was still
            // running after the program had ended and that the program had not interrupted it.
            EXPECT_EQ(driver, "SIGTERM\n");
            return;
        case Effect::Removed:
        case Effect::MountKept:
            // The folder that holds a mount cannot go, while everything outside it still does; the
            // two effects differ here and in the mount's report.
            EXPECT_EQ(folder, effect == Effect::MountKept);
            EXPECT_EQ(global, std::vector<std::string>{});
            break;
        case Effect::UsersOwnOnly:
            // One file deep in the package is checked and not just the folder, because an emptied
            // folder would exist as well.
            EXPECT_TRUE(
                testsupport::exists(stage / (kStagedInstallFolder + "/Corvantile.app/AppRun")));
            // Removing the item for all users takes rights that this user lacks, so it has to be
            // there as before.
            EXPECT_EQ(global, std::vector<std::string>{"Corvantile.desktop"});
            break;
        }
        EXPECT_EQ(user, others);
        EXPECT_FALSE(preferences);
        // SIGINT is what the program sends. The driver has ended by the time the script sends
        // SIGTERM, so that signal finds nobody and the report keeps its first name.
        EXPECT_EQ(driver, "SIGINT\n");
        // The script writes this note only when it finds the file on the mount after the run. No
        // note reads as empty text, which is right for the effects without a mount; "kept" shows
        // that the removal did not reach into the mounted file system.
        EXPECT_EQ(testsupport::readFile(stage / "mount-report"),
                  effect == Effect::MountKept ? "kept\n" : "");
    }

    testsupport::TempDir stage;
};

// The effect is judged whatever the exit status was, so a failing case shows both what the program
// returned and what it did.
TEST_P(ProgramCommandLineTest, EndsWithTheStatusAndEffectOfItsArguments) {
    const auto& row = GetParam();
    // Has to come before runCase(), as Unchanged compares the stage with this text.
    const std::string before = systemState();

    EXPECT_EQ(runCase(), row.status);

    expectEffect(row.effect, before);
    const std::string said = testsupport::readFile(stage / "stdout");
    const std::string told = testsupport::readFile(stage / "stderr");
    for (const auto& text : row.says) {
        // Both streams are shown on a failure, because a message that is missing in one is often
        // found in the other.
        EXPECT_NE((row.onStandardOutput ? said : told).find(text), std::string::npos)
            << text << "\nstandard output:\n"
            << said << "\nstandard error:\n"
            << told;
    }
}

// Ends before the choice of answers, so a row can add " [ja/nein]" where that is part of what it
// checks.
const std::string kGermanQuestion = "Möchten Sie Zorvane Vyx Drivers V7.0 wirklich deinstallieren?";
const std::string kGermanComplete = "Zorvane Vyx Drivers V7.0 wurde deinstalliert.";
const std::string kChineseQuestion = "您确实要卸载 Zorvane Vyx Drivers V7.0 吗？";
const std::string kLeft = "Zorvane Vyx Drivers V7.0 could not be uninstalled completely";
// The line that names the folder, both in a list of what is left and in a preview. Rows join it
// with a reason to check that the reason stands with this item and not merely somewhere in the
// output.
const std::string kFolder = "Install folder /Applications/Zorvane Vyx Drivers";
const std::string kWould = "Preview, nothing was changed. It would remove or stop:";
const std::string kBlocked = "What would keep it from completing:";
// LANGUAGE takes precedence over LANG for the choice of message texts only. The question is
// therefore German while the locale itself, with its own words for yes and no, stays French.
const std::vector<std::string> kGermanOverFrench{"LANGUAGE=de:fr", "LANG=fr_FR.UTF-8"};
// What the program says after an answer it does not know. In ThreeUnknownAnswersEndAsNo the third
// such answer ends the run with status 3, so the "ja" on the fourth line is not taken.
const std::string kTakes = "Bitte mit „ja“ oder „nein“ antworten.";
// The line break and the indent in front tie it to the item above: kFolder + kMountedReason is
// found only if the reason is on the very next line after the folder.
const std::string kMountedReason =
    "\n  Something is mounted inside it: unmount it, then uninstall again.\n";
// Joined with the folder and with the all-users login item in the same row, as each of them has to
// carry its own reason.
const std::string kNoRightsReason =
    "\n  No administrator rights: give them when asked, or run Uninstall as an administrator.\n";

// Uninstall itself loads no library of the toolkit's GUI, so a run without
// windows never pays for loading them; its dialog module, which it loads
// for the dialog alone, brings them.
TEST(UninstallLibrariesTest, OnlyTheDialogModuleLoadsTheGuiToolkit) {
    // The dynamic loader's --list prints the libraries that a file needs, with those that they
    // need in turn, and does not run the program.
    const auto loaded = [](const std::string& file) {
        return testsupport::run({"/lib64/ld-linux-x86-64.so.2", "--list", file}).output;
    };
    const std::string program = loaded(testsupport::programPath("Uninstall"));
    const std::string module = loaded(testsupport::programPath("uninstall-dialog.so"));

    // Both directions are needed. That the names are found for the module shows that they are
    // spelled as the loader prints them; without this, a misspelled name would let the check on
    // the program pass for no reason.
    for (const char* library : {"libwx_gtk3u_core-3.2.so", "libgtk-3.so"}) {
        EXPECT_EQ(program.find(library), std::string::npos) << library << " in\n" << program;
        EXPECT_NE(module.find(library), std::string::npos) << library << " not in\n" << module;
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramCommandLineTest,
    ::testing::Values(
        // name, program, arguments, language variables;
        // terminal answer, user, mount inside, status, effect, on standard output, says
        ProgramCase{"UninstallUnknownArgument", "Uninstall", {"--yes", "--bogus"}, {},
                    nullptr, "",       false, 2, Effect::Unchanged,    false, {"'--bogus'", "usage: Uninstall"}},
        ProgramCase{"SystemOnlyWithoutYes",     "Uninstall", {"--system-only"}, {},
                    nullptr, "",       false, 2, Effect::Unchanged,    false, {"--system-only goes with --yes", "usage: Uninstall"}},
        ProgramCase{"DriversOnlyWithoutYes",    "Uninstall", {"--drivers-only"}, {},
                    nullptr, "",       false, 2, Effect::Unchanged,    false, {"--drivers-only goes with --yes", "usage: Uninstall"}},
        ProgramCase{"SystemOnlyAndDriversOnly", "Uninstall", {"--yes", "--system-only", "--drivers-only"}, {},
                    nullptr, "",       false, 2, Effect::Unchanged,    false, {"not both", "usage: Uninstall"}},
        ProgramCase{"InstallUnknownArgument",   "install",   {"-x"},      {},
                    nullptr, "",       false, 2, Effect::Unchanged,    false, {"'-x'", "usage: install"}},
        ProgramCase{"UninstallHelp",            "Uninstall", {"--help"},  {},
                    nullptr, "",       false, 0, Effect::Unchanged,    true,  {"usage: Uninstall", "--yes", "--dry-run", "Exit status"}},
        ProgramCase{"InstallHelpAddsNoItem",    "install",   {"--help"},  {},
                    nullptr, "",       false, 0, Effect::Unchanged,    true,  {"usage: install", "Exit status"}},
        ProgramCase{"UninstallVersion",         "Uninstall", {"--version"}, {},
                    nullptr, "",       false, 0, Effect::Unchanged,    true,  {"Zorvane Vyx Drivers 7.0\n"}},
        ProgramCase{"InstallVersion",           "install",   {"--version"}, {},
                    nullptr, "",       false, 0, Effect::Unchanged,    true,  {"Zorvane Vyx Drivers 7.0\n"}},
        ProgramCase{"NoDisplayNoTerminal",      "Uninstall", {}, {"LANG=de_DE.UTF-8"},
                    nullptr, "",       false, 3, Effect::Unchanged,    false, {"\"Uninstall --yes\""}},
        // The dialog's module loads, its toolkit finds no display there: the terminal asks.
        ProgramCase{"DisplayNamedButNoneThere", "Uninstall", {}, {"LANG=de_DE.UTF-8", "WAYLAND_DISPLAY=/nonexistent/wayland-0"},
                    "ja",    "",       false, 0, Effect::Removed,      false, {kGermanQuestion + " [ja/nein]", kGermanComplete}},
        ProgramCase{"GermanTerminalNo",         "Uninstall", {}, {"LANG=de_DE.UTF-8"},
                    "nein",  "",       false, 3, Effect::Unchanged,    false, {kGermanQuestion + " [ja/nein]"}},
        ProgramCase{"GermanTerminalYes",        "Uninstall", {}, {"LANG=de_DE.UTF-8"},
                    "j",     "",       false, 0, Effect::Removed,      false, {kGermanQuestion, kGermanComplete}},
        ProgramCase{"ChineseTerminalEnterIsNo", "Uninstall", {}, {"LANG=fr_FR.UTF-8", "LC_MESSAGES=zh_CN.UTF-8"},
                    "",      "",       false, 3, Effect::Unchanged,    false, {kChineseQuestion + " [是/否]"}},
        ProgramCase{"ChineseTerminalYes",       "Uninstall", {}, {"LANG=fr_FR.UTF-8", "LC_MESSAGES=zh_CN.UTF-8"},
                    "是",    "",       false, 0, Effect::Removed,      false, {"Zorvane Vyx Drivers V7.0 程序卸载完成。"}},
        // A German question on a French locale takes German, French and English answers.
        ProgramCase{"GermanQuestionFrenchLocaleJa",   "Uninstall", {}, kGermanOverFrench,
                    "ja",    "",       false, 0, Effect::Removed,      false, {kGermanQuestion + " [ja/nein]", kGermanComplete}},
        ProgramCase{"GermanQuestionFrenchLocaleJ",    "Uninstall", {}, kGermanOverFrench,
                    "J",     "",       false, 0, Effect::Removed,      false, {kGermanComplete}},
        ProgramCase{"GermanQuestionFrenchLocaleOui",  "Uninstall", {}, kGermanOverFrench,
                    "oui",   "",       false, 0, Effect::Removed,      false, {kGermanComplete}},
        ProgramCase{"GermanQuestionFrenchLocaleYes",  "Uninstall", {}, kGermanOverFrench,
                    "yes",   "",       false, 0, Effect::Removed,      false, {kGermanComplete}},
        ProgramCase{"GermanQuestionFrenchLocaleNon",  "Uninstall", {}, kGermanOverFrench,
                    "non",   "",       false, 3, Effect::Unchanged,    false, {kGermanQuestion}},
        ProgramCase{"UnknownAnswerAsksAgain",         "Uninstall", {}, kGermanOverFrench,
                    "vielleicht\nja", "", false, 0, Effect::Removed,  false, {kTakes, kGermanComplete}},
        ProgramCase{"ThreeUnknownAnswersEndAsNo",      "Uninstall", {}, kGermanOverFrench,
                    "vielleicht\npeut-être\nhm\nja", "", false, 3, Effect::Unchanged, false, {kTakes}},
        ProgramCase{"LanguageListOverLang",     "Uninstall", {"-y"}, {"LANG=fr_FR.UTF-8", "LANGUAGE=fi_FI:de_DE:de"},
                    nullptr, "",       false, 0, Effect::Removed,      false, {kGermanComplete}},
        ProgramCase{"YesAsRoot",                "Uninstall", {"--yes"}, {},
                    nullptr, "",       false, 0, Effect::Removed,      false, {"Zorvane Vyx Drivers V7.0 has been uninstalled."}},
        ProgramCase{"YesWithAMountInside",      "Uninstall", {"--yes"}, {},
                    nullptr, "",       true,  1, Effect::MountKept,    false, {kLeft, kFolder + kMountedReason}},
        ProgramCase{"YesAsAUserWithoutRights",  "Uninstall", {"--yes"}, {},
                    nullptr, "nobody", false, 1, Effect::UsersOwnOnly, false, {kLeft, kFolder + kNoRightsReason, "Login item for all users" + kNoRightsReason}},
        // The question and the answers in each language's own words.
        ProgramCase{"PolishTerminalYes", "Uninstall", {}, {"LANG=pl_PL.UTF-8"},
                    "t", "", false, 0, Effect::Removed, false, {"Czy na pewno chcesz odinstalować Zorvane Vyx Drivers V7.0? [tak/nie]", "Zorvane Vyx Drivers V7.0 został odinstalowany."}},
        ProgramCase{"DutchTerminalYes", "Uninstall", {}, {"LANG=nl_NL.UTF-8"},
                    "j", "", false, 0, Effect::Removed, false, {"Weet u zeker dat u Zorvane Vyx Drivers V7.0 wilt verwijderen? [ja/nee]", "Zorvane Vyx Drivers V7.0 is verwijderd."}},
        ProgramCase{"TurkishTerminalYes", "Uninstall", {}, {"LANG=tr_TR.UTF-8"},
                    "e", "", false, 0, Effect::Removed, false, {"Zorvane Vyx Drivers V7.0 gerçekten kaldırılsın mı? [evet/hayır]", "Zorvane Vyx Drivers V7.0 kaldırıldı."}},
        ProgramCase{"TurkishTerminalNo", "Uninstall", {}, {"LANG=tr_TR.UTF-8"},
                    "hayir", "", false, 3, Effect::Unchanged, false, {"Zorvane Vyx Drivers V7.0 gerçekten kaldırılsın mı? [evet/hayır]"}},
        ProgramCase{"CzechTerminalYes", "Uninstall", {}, {"LANG=cs_CZ.UTF-8"},
                    "a", "", false, 0, Effect::Removed, false, {"Opravdu chcete odinstalovat Zorvane Vyx Drivers V7.0? [ano/ne]", "Zorvane Vyx Drivers V7.0 byl odinstalován."}},
        ProgramCase{"SwedishTerminalYes", "Uninstall", {}, {"LANG=sv_SE.UTF-8"},
                    "j", "", false, 0, Effect::Removed, false, {"Vill du verkligen avinstallera Zorvane Vyx Drivers V7.0? [ja/nej]", "Zorvane Vyx Drivers V7.0 har avinstallerats."}},
        ProgramCase{"UkrainianTerminalYes", "Uninstall", {}, {"LANG=uk_UA.UTF-8"},
                    "т", "", false, 0, Effect::Removed, false, {"Ви справді хочете видалити Zorvane Vyx Drivers V7.0? [так/ні]", "Zorvane Vyx Drivers V7.0 видалено."}},
        ProgramCase{"VietnameseTerminalYes", "Uninstall", {}, {"LANG=vi_VN.UTF-8"},
                    "c", "", false, 0, Effect::Removed, false, {"Bạn có thực sự muốn gỡ cài đặt Zorvane Vyx Drivers V7.0 không? [có/không]", "Đã gỡ cài đặt Zorvane Vyx Drivers V7.0."}},
        ProgramCase{"ThaiTerminalYes", "Uninstall", {}, {"LANG=th_TH.UTF-8"},
                    "ใช่", "", false, 0, Effect::Removed, false, {"คุณต้องการถอนการติดตั้ง Zorvane Vyx Drivers V7.0 จริงหรือไม่ [ใช่/ไม่]", "ถอนการติดตั้ง Zorvane Vyx Drivers V7.0 เรียบร้อยแล้ว"}},
        ProgramCase{"ThaiTerminalNo", "Uninstall", {}, {"LANG=th_TH.UTF-8"},
                    "ไม่", "", false, 3, Effect::Unchanged, false, {"คุณต้องการถอนการติดตั้ง Zorvane Vyx Drivers V7.0 จริงหรือไม่ [ใช่/ไม่]"}},
        ProgramCase{"IndonesianTerminalYes", "Uninstall", {}, {"LANG=id_ID.UTF-8"},
                    "y", "", false, 0, Effect::Removed, false, {"Yakin ingin mencopot pemasangan Zorvane Vyx Drivers V7.0? [ya/tidak]", "Zorvane Vyx Drivers V7.0 telah dicopot."}},
        ProgramCase{"ArabicTerminalYes", "Uninstall", {}, {"LANG=ar_EG.UTF-8"},
                    "ن", "", false, 0, Effect::Removed, false, {"هل تريد حقًا إلغاء تثبيت Zorvane Vyx Drivers V7.0؟ [نعم/لا]", "تم إلغاء تثبيت Zorvane Vyx Drivers V7.0."}},
        ProgramCase{"ArabicTerminalNo", "Uninstall", {}, {"LANG=ar_EG.UTF-8"},
                    "لا", "", false, 3, Effect::Unchanged, false, {"هل تريد حقًا إلغاء تثبيت Zorvane Vyx Drivers V7.0؟ [نعم/لا]"}},
        ProgramCase{"HebrewTerminalYes", "Uninstall", {}, {"LANG=he_IL.UTF-8"},
                    "כ", "", false, 0, Effect::Removed, false, {"האם באמת להסיר את Zorvane Vyx Drivers V7.0? [כן/לא]", "ההסרה של Zorvane Vyx Drivers V7.0 הושלמה."}},
        ProgramCase{"HebrewTerminalNo", "Uninstall", {}, {"LANG=he_IL.UTF-8"},
                    "לא", "", false, 3, Effect::Unchanged, false, {"האם באמת להסיר את Zorvane Vyx Drivers V7.0? [כן/לא]"}},
        // A preview asks nothing, not even for rights, and changes nothing.
        ProgramCase{"DryRunAsRoot",             "Uninstall", {"--dry-run"}, {},
                    nullptr, "",       false, 0, Effect::Unchanged,    false, {kWould, kFolder, "• The running driver (process "}},
        ProgramCase{"DryRunWithAMountInside",   "Uninstall", {"-n"}, {},
                    nullptr, "",       true,  1, Effect::Unchanged,    false, {kWould, kBlocked, kFolder + ": not removing /Applications/Zorvane Vyx Drivers, something is mounted inside it"}},
        ProgramCase{"DryRunAsAUserWithoutRights", "Uninstall", {"--dry-run"}, {},
                    nullptr, "nobody", false, 0, Effect::Unchanged,    false, {kWould, "• The running driver (process ", "• Login item for all users"}},
        ProgramCase{"DriversOnlyDryRun",        "Uninstall", {"--dry-run", "--drivers-only"}, {},
                    nullptr, "",       false, 0, Effect::Unchanged,    false, {kWould, "• The running driver (process "}}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

} // namespace
