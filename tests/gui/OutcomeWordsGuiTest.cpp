// What the outcome says and how it presents itself: each kind of thing left
// with why and what to do, processes of one kind on one line, and a role,
// caption and sign that follow the outcome, in the window, on standard error
// and as a screen reader reads them.

#include "tests/gui/UninstallGuiFixture.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

using namespace guitest;

const std::string kIncompleteHeader =
    "Zorvane Vyx Drivers V7.0 could not be uninstalled completely. Still present:";
const std::string kNoRights =
    "  No administrator rights: give them when asked, or run Uninstall as an administrator.";

// Drivers of another user, started by the root session before the program,
// which a program without rights cannot look at: with the session's own
// driver, thirteen processes that may be drivers.
const char* const kOtherUsersDrivers = R"sh(
driver="/Applications/Zorvane Vyx Drivers/Corvantile.app/AppRun"
for n in $(seq 12); do
    setpriv --reuid=daemon --regid=daemon --clear-groups "$driver" "$STAGE/daemon-$n" &
done
)sh";

// What is mounted inside the install folder is never removed with it.
const char* const kMountInside = R"sh(
data="/Applications/Zorvane Vyx Drivers/Corvantile.app/Contents/Data"
mkdir -p "$data" && mount -t tmpfs scenario "$data"
)sh";

struct WordsCase {
    const char* name;
    const char* programUser; // empty: root, as the session
    const char* moreProcesses;
    const char* role;
    const char* title;
    const char* sign; // the sign's spoken name
    // The outcome's text; "{pids:N}" stands for N process ids, separated by ", ".
    std::string text;
    int exitStatus;
};

void PrintTo(const WordsCase& row, std::ostream* out) {
    *out << row.name;
}

// The text as a pattern: everything as it stands but the process ids.
std::regex patternOf(const std::string& text) {
    static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    static const std::regex pids(R"(\\\{pids:([0-9]+)\\\})");
    std::string pattern = std::regex_replace(text, special, R"(\$&)");
    std::smatch count;
    while (std::regex_search(pattern, count, pids)) {
        const int n = std::stoi(count[1]);
        pattern.replace(count.position(0), count.length(0),
                        "[0-9]+(, [0-9]+){" + std::to_string(n - 1) + "}");
    }
    return std::regex(pattern);
}

class OutcomeWordsGuiTest : public UninstallGuiWindowManagerTest,
                            public ::testing::WithParamInterface<WordsCase> {};

TEST_P(OutcomeWordsGuiTest, TellsWhatIsLeftWhyAndWhatToDo) {
    const auto& row = GetParam();
    programUser = row.programUser;
    moreProcesses = row.moreProcesses;
    ASSERT_TRUE(start("en_US.UTF-8"));
    const auto told = clickOkThenMessage();
    ASSERT_TRUE(told);

    EXPECT_TRUE(std::regex_match(told->text, patternOf(row.text))) << told->text;
    EXPECT_EQ(told->role, row.role);
    EXPECT_EQ(told->title, row.title);
    const auto window = outcomeWindow(desktop->tree(pid(), user));
    EXPECT_TRUE(gui::find(window, "icon", std::string(row.sign)));
    // Standard error holds the same lines.
    EXPECT_TRUE(reported(told->text)) << standardError();
    desktop->key(pid(), "Return");
    EXPECT_EQ(session->waitForExit(10s), row.exitStatus);
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, OutcomeWordsGuiTest,
    ::testing::Values(
        WordsCase{"Complete", "", "", "dialog", "Notice", "Information",
                  "Zorvane Vyx Drivers V7.0 has been uninstalled.", 0},
        WordsCase{"MountInside", "", kMountInside, "alert", "Uninstall incomplete", "Warning",
                  kIncompleteHeader +
                      "\n\u2022 Install folder /Applications/Zorvane Vyx Drivers\n"
                      "  Something is mounted inside it: unmount it, then uninstall again.",
                  1},
        WordsCase{"ManyPossibleDriversWithoutRights", "nobody", kOtherUsersDrivers, "alert",
                  "Uninstall incomplete", "Warning",
                  kIncompleteHeader +
                      "\n\u2022 Processes that may be drivers (13, whose programs could not be "
                      "checked): {pids:13}\n" +
                      kNoRights + "\n\u2022 Login item for all users\n" + kNoRights +
                      "\n\u2022 Install folder /Applications/Zorvane Vyx Drivers\n" + kNoRights,
                  1}),
    [](const auto& info) { return std::string(info.param.name); });

// Orca reads the pulsing bar by its text alone, never as a percentage, and
// the outcome by the role that follows it: a dialog when the run is complete.
TEST_F(UninstallGuiWindowManagerTest, AScreenReaderReadsTheBarByItsTextAndTheOutcomeAsADialog) {
    gui::ScreenReader orca(*desktop, std::string(GUI_SCREENSHOT_DIR) + "/" + testName());
    ASSERT_TRUE(orca.ready()) << "Orca did not start";
    driverOptions = "--quit-delay 2";
    ASSERT_TRUE(start("en_US.UTF-8"));
    writeConfiguration(driverPid());
    const auto shown = dialog();
    ASSERT_TRUE(shown);
    ASSERT_TRUE(desktop->press(pid(), "push button", shown->ok.name));
    std::optional<std::size_t> bar;
    EXPECT_TRUE(gui::waitUntil(
        [&] { return (bar = saidAfter(orca.spoken(), "Uninstalling, please wait")).has_value(); },
        10s));
    const auto told = message(30s);
    ASSERT_TRUE(told);
    EXPECT_TRUE(gui::waitUntil(
        [&] {
            return bar && saidAfter(orca.spoken(),
                                    "Notice dialog Zorvane Vyx Drivers V7.0 has been uninstalled.",
                                    *bar + 1);
        },
        10s));
    desktop->key(pid(), "Return");
    EXPECT_EQ(session->waitForExit(10s), 0);
    for (const auto& utterance : orca.spoken()) {
        std::printf("said: %s\n", utterance.c_str());
        EXPECT_EQ(utterance.find("percent"), std::string::npos) << utterance;
        EXPECT_EQ(utterance.find("alert"), std::string::npos) << utterance;
    }
}

} // namespace
