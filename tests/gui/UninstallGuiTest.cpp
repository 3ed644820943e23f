// The Uninstall program as built, on a staged sample install in the test
// sandbox: a running stand-in driver inside the bundle, the all-users login item
// that the install program made, the user's login item and preferences file.
// It runs on a desktop of its own (an X server, alone or with a window manager,
// or a Wayland compositor) and is driven with real input or accessibility
// actions; what its windows show is read from the accessibility bus, and each
// test saves screenshots in the build folder (tests/gui/screenshots).

#include "tests/gui/UninstallGuiFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

using namespace guitest;

TEST_F(UninstallGuiTest, OpensCentredWithFocusOnCancelAndTheDesignedSpacing) {
    ASSERT_TRUE(start("zh_CN.UTF-8"));
    const auto shown = dialog();
    ASSERT_TRUE(shown);
    screenshot("dialog");
    const auto& [frame, prompt, ok, cancel] = *shown;

    EXPECT_EQ(frame.name, "");
    EXPECT_TRUE(cancel.focused);
    EXPECT_FALSE(ok.focused);
    EXPECT_TRUE(centredOn(*desktop, frame));
    // 20 above and beside the question, centred; 40 around the button row; the
    // buttons 30 + 50 apart.
    EXPECT_EQ(prompt.y - frame.y, 20);
    EXPECT_GE(prompt.x - frame.x, 20);
    EXPECT_LE(std::abs((prompt.x - frame.x) - (frame.right() - prompt.right())), 1);
    EXPECT_EQ(ok.y - prompt.bottom(), 40);
    EXPECT_EQ(ok.x - frame.x, 40);
    EXPECT_EQ(cancel.x - ok.right(), 80);
    EXPECT_GE(frame.right() - cancel.right(), 40);
    EXPECT_EQ(frame.bottom() - ok.bottom(), 40);
    EXPECT_EQ(ok.y, cancel.y);
}

TEST_F(UninstallGuiWindowManagerTest, TheWholeFrameOpensCentredAndKeptAbove) {
    ASSERT_TRUE(start("zh_CN.UTF-8"));
    ASSERT_TRUE(dialog());
    screenshot("dialog");
    const auto frame = desktop->frame(pid());
    ASSERT_TRUE(frame);
    EXPECT_TRUE(centredOn(*desktop, *frame));
    EXPECT_TRUE(desktop->keptAbove(pid()));
}

// Ways of answering no; each ends the program at once and changes nothing.
enum class Answer { ClickCancel, PressCancel, Escape, ReturnAtOnce, CloseBox };

struct AnswerCase {
    gui::DesktopKind desktop;
    Answer answer;
};

std::string answerName(const ::testing::TestParamInfo<AnswerCase>& info) {
    static const char* const names[] = {"ClickCancel", "PressCancel", "Escape", "ReturnAtOnce",
                                        "CloseBox"};
    return std::string(gui::desktopName(info.param.desktop)) +
           names[static_cast<int>(info.param.answer)];
}

void PrintTo(const AnswerCase& row, std::ostream* out) {
    *out << gui::desktopName(row.desktop) << " " << static_cast<int>(row.answer);
}

class UninstallGuiCloseTest : public UninstallGuiTest,
                              public ::testing::WithParamInterface<AnswerCase> {
protected:
    gui::DesktopKind desktopKind() const override { return GetParam().desktop; }
};

// sway will not run as root, so its session is nobody's, where a root run
// starts no toolkit: nobody asks there.
std::string sessionUserOf(gui::DesktopKind desktop) {
    return desktop == gui::DesktopKind::Sway ? "nobody" : "";
}

TEST_P(UninstallGuiCloseTest, EndsTheProgramAtOnceAndTouchesNothing) {
    const auto before = systemState();
    ASSERT_TRUE(start("zh_CN.UTF-8", sessionUserOf(GetParam().desktop)));
    const Answer answer = GetParam().answer;
    if (answer == Answer::ReturnAtOnce) {
        desktop->key(pid(), "Return"); // focus starts on Cancel
    } else {
        const auto shown = dialog();
        ASSERT_TRUE(shown);
        screenshot("before");
        if (answer == Answer::ClickCancel) {
            desktop->click(shown->cancel);
        } else if (answer == Answer::PressCancel) {
            ASSERT_TRUE(desktop->press(pid(), "push button", shown->cancel.name, user));
        } else if (answer == Answer::Escape) {
            desktop->key(pid(), "Escape");
        } else {
            desktop->closeBox(pid());
        }
    }

    EXPECT_EQ(session->waitForExit(3s), 3); // not confirmed
    EXPECT_EQ(systemState(), before);
    // The driver ends with the sandbox; it was sent nothing that it reports.
    EXPECT_EQ(driverReport(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Answers, UninstallGuiCloseTest,
    ::testing::Values(AnswerCase{gui::DesktopKind::Xvfb, Answer::ClickCancel},
                      AnswerCase{gui::DesktopKind::Xvfb, Answer::PressCancel},
                      AnswerCase{gui::DesktopKind::Xvfb, Answer::Escape},
                      AnswerCase{gui::DesktopKind::Xvfb, Answer::ReturnAtOnce},
                      AnswerCase{gui::DesktopKind::Xvfb, Answer::CloseBox},
                      AnswerCase{gui::DesktopKind::Metacity, Answer::ClickCancel},
                      AnswerCase{gui::DesktopKind::Metacity, Answer::PressCancel},
                      AnswerCase{gui::DesktopKind::Metacity, Answer::Escape},
                      AnswerCase{gui::DesktopKind::Metacity, Answer::CloseBox},
                      // No pointer on the compositor: Cancel through its action. Keys
                      // come from a virtual keyboard (wtype), which reaches the
                      // window's key handling (Escape) but does not activate a
                      // focused GTK button with Return, in any GTK program.
                      AnswerCase{gui::DesktopKind::Sway, Answer::PressCancel},
                      AnswerCase{gui::DesktopKind::Sway, Answer::Escape},
                      AnswerCase{gui::DesktopKind::Sway, Answer::CloseBox}),
    answerName);

// OK and then the message's button, each given by pointer, key or
// accessibility action: the uninstall runs, the message tells its outcome and
// waits for the user, and the program ends at once when it is answered.
enum class Means { Pointer, Return, Escape, Action };

// What a run starts from and what it must tell and leave.
struct OkScenario {
    const char* language = "zh_CN.UTF-8";
    const char* user = "";          // the session's, when not the test's
    const char* driverOptions = ""; // for the stand-in driver
    bool configured = true;         // the configuration names the driver's process
    // The message: its text, where "{pid}" stands for the driver's process id,
    // its title and its button.
    const char* text = "Zorvane Vyx Drivers V7.0 程序卸载完成。";
    const char* title = "提示";
    const char* button = "确定(O)";
    std::chrono::milliseconds shortestWait{0}; // from OK to the message
    bool driverInterrupted = true;             // else it runs on, never signalled
    bool installFolderLeft = false;
    std::size_t globalEntriesLeft = 0;
    bool rightsRefused = false; // standard error says why in one line first
    int exitStatus = 0;         // 1 when something is left
};

const OkScenario kCompletes{};
const std::string kCompleted = kCompletes.text;
// Without the driver's process id the run asks the configuration again, then
// finds the driver by its program all the same.
const OkScenario kWithoutConfiguration = [] {
    OkScenario scenario;
    scenario.configured = false;
    scenario.shortestWait = 2500ms;
    return scenario;
}();
// A user without administrator rights (and no polkit agent) keeps the install
// folder and the all-users item, and is told so, with why and what to do.
const OkScenario kUnprivileged = [] {
    OkScenario scenario;
    scenario.language = "de_DE.UTF-8";
    scenario.user = "nobody";
    scenario.text = "Zorvane Vyx Drivers V7.0 konnte nicht vollständig deinstalliert werden. "
                    "Noch vorhanden:\n"
                    "\u2022 Anmeldeobjekt für alle Benutzer\n"
                    "  Keine Administratorrechte: Erteilen Sie sie, wenn Sie gefragt werden, oder "
                    "führen Sie Uninstall als Administrator aus.\n"
                    "\u2022 Installationsordner /Applications/Zorvane Vyx Drivers\n"
                    "  Keine Administratorrechte: Erteilen Sie sie, wenn Sie gefragt werden, oder "
                    "führen Sie Uninstall als Administrator aus.";
    scenario.title = "Deinstallation unvollständig";
    scenario.button = "OK";
    scenario.installFolderLeft = true;
    scenario.globalEntriesLeft = 1;
    scenario.rightsRefused = true;
    scenario.exitStatus = 1;
    return scenario;
}();
// A driver that ignores the interrupt is named; the button is the
// catalogue's, not GTK's stock label.
const OkScenario kDriverKeepsRunning = [] {
    OkScenario scenario;
    scenario.language = "ja_JP.UTF-8";
    scenario.driverOptions = "--ignore-interrupt";
    scenario.text = "Zorvane Vyx Drivers V7.0 を完全にはアンインストールできませんでした。"
                    "残っている項目：\n\u2022 実行中のドライバー（プロセス {pid}）\n"
                    "  終了を求めても終了しませんでした：プロセスを終了するかコンピューターを再起動"
                    "してから、もう一度アンインストールしてください。";
    scenario.title = "アンインストール未完了";
    scenario.button = "OK";
    scenario.driverInterrupted = false;
    scenario.exitStatus = 1;
    return scenario;
}();

// A driver slow to quit keeps the run going, so that its progress window
// surely shows before the outcome, which must still be the one answered.
const OkScenario kSlowRun = [] {
    OkScenario scenario;
    scenario.driverOptions = "--quit-delay 2";
    scenario.shortestWait = 2s;
    return scenario;
}();

struct OkCase {
    const char* name;
    gui::DesktopKind desktop;
    Means ok;      // Pointer or Action
    Means message; // any
    const OkScenario* scenario;
    // Whether standard error must hold only the outcome (after the line on
    // refused rights, where the scenario has one).
    bool standardErrorChecked = false;
};

void PrintTo(const OkCase& row, std::ostream* out) {
    *out << row.name;
}

class UninstallGuiOkTest : public UninstallGuiTest, public ::testing::WithParamInterface<OkCase> {
protected:
    gui::DesktopKind desktopKind() const override { return GetParam().desktop; }
    const OkScenario& scenario() const { return *GetParam().scenario; }

    void answer(Means means, const gui::Accessible& button) {
        if (means == Means::Pointer) {
            desktop->click(button);
        } else if (means == Means::Return) {
            desktop->key(pid(), "Return");
        } else if (means == Means::Escape) {
            desktop->key(pid(), "Escape");
        } else {
            EXPECT_TRUE(desktop->press(pid(), "push button", button.name, user));
        }
    }

    // Answers the dialog with OK; the message that follows, kept as a
    // screenshot, and in `*waited` how long it took to come.
    std::optional<Message> okThenMessage(std::chrono::nanoseconds* waited) {
        driverOptions = scenario().driverOptions;
        if (!start(scenario().language, scenario().user)) {
            ADD_FAILURE() << "no window";
            return std::nullopt;
        }
        if (scenario().configured) {
            writeConfiguration(driverPid());
        }
        const auto shown = dialog();
        if (!shown) {
            ADD_FAILURE() << "no dialog";
            return std::nullopt;
        }
        const auto clicked = std::chrono::steady_clock::now();
        answer(GetParam().ok, shown->ok);
        auto told = message(30s);
        *waited = std::chrono::steady_clock::now() - clicked;
        screenshot("message");
        return told;
    }

    std::string expectedText() const {
        std::string text = scenario().text;
        const auto pidAt = text.find("{pid}");
        return pidAt == std::string::npos ? text
                                          : text.replace(pidAt, 5, std::to_string(driverPid()));
    }

    // No polkit is reachable here: one line says why no rights came, in place
    // of what pkexec says; the outcome follows, and nothing else.
    void expectStandardErrorHoldsTheOutcome() const {
        const std::string said = standardError();
        std::size_t outcomeAt = 0;
        if (scenario().rightsRefused) {
            outcomeAt = said.find('\n') + 1;
            EXPECT_EQ(said.rfind("Uninstall: no administrator rights: ", 0), 0u) << said;
        }
        EXPECT_EQ(said.substr(outcomeAt), expectedText() + "\n") << said;
    }

    // What the run must have left once the program has ended.
    void expectLeft() const {
        if (scenario().driverInterrupted) {
            EXPECT_TRUE(gui::waitUntil([&] { return driverReport() == "SIGINT\n"; }, 5s));
        } else {
            EXPECT_EQ(driverReport(), "");
        }
        if (scenario().installFolderLeft) {
            EXPECT_TRUE(
                testsupport::exists(stage / (kStagedInstallFolder + "/Corvantile.app/AppRun")));
        } else {
            EXPECT_FALSE(installFolderExists());
            EXPECT_TRUE(testsupport::exists(stage / "Applications"));
        }
        EXPECT_EQ(globalEntries().size(), scenario().globalEntriesLeft);
        EXPECT_EQ(userEntries(), std::vector<std::string>{});
        EXPECT_FALSE(preferencesExist());
    }
};

TEST_P(UninstallGuiOkTest, UninstallsTellsTheOutcomeAndEndsAtOnce) {
    std::chrono::nanoseconds waited{};
    const auto told = okThenMessage(&waited);
    ASSERT_TRUE(told);
    EXPECT_GE(waited, scenario().shortestWait);
    EXPECT_LE(waited, 15s);
    EXPECT_EQ(told->text, expectedText());
    EXPECT_EQ(told->title, scenario().title);
    EXPECT_EQ(told->button.name, scenario().button);
    EXPECT_TRUE(reported(expectedText()));
    EXPECT_EQ(showingWindows(), 1); // the dialog has gone
    if (!desktop->wayland()) {
        // Placed as the dialog is, where the desktop lets the program decide.
        const auto frame = desktop->frame(pid());
        ASSERT_TRUE(frame);
        EXPECT_TRUE(centredOn(*desktop, *frame));
        EXPECT_TRUE(desktop->keptAbove(pid()));
    }
    EXPECT_TRUE(session->waitForExit(500ms) == std::nullopt); // waits for the user
    // The driver ends with the sandbox, that is with the program: whether it
    // ran on is seen while the message shows.
    EXPECT_EQ(driverRunning(), !scenario().driverInterrupted);
    if (GetParam().standardErrorChecked) {
        expectStandardErrorHoldsTheOutcome();
    }

    answer(GetParam().message, told->button);
    EXPECT_EQ(session->waitForExit(3s), GetParam().scenario->exitStatus);
    expectLeft();
}

INSTANTIATE_TEST_SUITE_P(
    Answers, UninstallGuiOkTest,
    ::testing::Values(
        OkCase{"XvfbPointerThenReturn", gui::DesktopKind::Xvfb, Means::Pointer, Means::Return,
               &kCompletes},
        OkCase{"XvfbActions", gui::DesktopKind::Xvfb, Means::Action, Means::Action, &kCompletes},
        OkCase{"MetacityPointer", gui::DesktopKind::Metacity, Means::Pointer, Means::Pointer,
               &kCompletes},
        OkCase{"MetacityActions", gui::DesktopKind::Metacity, Means::Action, Means::Action,
               &kCompletes},
        // sway's session is nobody's (see sessionUserOf).
        OkCase{"SwayActions", gui::DesktopKind::Sway, Means::Action, Means::Action, &kUnprivileged},
        OkCase{"SwayActionThenEscape", gui::DesktopKind::Sway, Means::Action, Means::Escape,
               &kUnprivileged},
        // A compositor without an input seat: only accessibility actions reach the program.
        OkCase{"SeatlessWestonActions", gui::DesktopKind::SeatlessWeston, Means::Action,
               Means::Action, &kCompletes},
        OkCase{"WithoutConfigurationRetriesThenFindsTheDriverAllTheSame", gui::DesktopKind::Xvfb,
               Means::Pointer, Means::Return, &kWithoutConfiguration},
        OkCase{"AnUnprivilegedUserIsToldWhatIsLeft", gui::DesktopKind::Xvfb, Means::Pointer,
               Means::Return, &kUnprivileged},
        OkCase{"ADriverThatKeepsRunningIsNamed", gui::DesktopKind::Xvfb, Means::Pointer,
               Means::Return, &kDriverKeepsRunning},
        OkCase{"XvfbSlowRunShowsProgressThenReturnAnswersTheOutcome", gui::DesktopKind::Xvfb,
               Means::Pointer, Means::Return, &kSlowRun},
        OkCase{"MetacitySlowRunShowsProgressThenReturnAnswersTheOutcome",
               gui::DesktopKind::Metacity, Means::Pointer, Means::Return, &kSlowRun}),
    [](const auto& info) { return std::string(info.param.name); });

// Accessibility clients that come and go after OK (every reading of the tree
// is one) find only windows that exist: standard error holds the outcome
// and nothing else.
TEST_F(UninstallGuiTest, StandardErrorHoldsOnlyTheOutcomeWhileReadersLookOn) {
    ASSERT_TRUE(start("zh_CN.UTF-8"));
    const auto told = clickOkThenMessage();
    ASSERT_TRUE(told);
    for (int reading = 0; reading < 3; ++reading) {
        EXPECT_FALSE(outcomeWindow(desktop->tree(pid())).empty());
    }
    desktop->key(pid(), "Return");
    EXPECT_EQ(session->waitForExit(10s), 0);
    EXPECT_EQ(standardError(), kCompleted + "\n");
}

// Orca reads the question when the dialog appears, and the outcome when it
// appears, as it reads any program's question and notice.
TEST_F(UninstallGuiWindowManagerTest, AScreenReaderReadsTheQuestionAndThenTheOutcome) {
    gui::ScreenReader orca(*desktop, std::string(GUI_SCREENSHOT_DIR) + "/" + testName());
    ASSERT_TRUE(orca.ready()) << "Orca did not start";
    ASSERT_TRUE(start("zh_CN.UTF-8"));
    writeConfiguration(driverPid());
    const auto shown = dialog();
    ASSERT_TRUE(shown);
    std::optional<std::size_t> question;
    EXPECT_TRUE(gui::waitUntil(
        [&] { return (question = saidAfter(orca.spoken(), kChinese.prompt)).has_value(); }, 10s));

    ASSERT_TRUE(desktop->press(pid(), "push button", shown->ok.name));
    const auto told = message();
    ASSERT_TRUE(told);
    EXPECT_TRUE(gui::waitUntil(
        [&] { return question && saidAfter(orca.spoken(), kCompleted, *question + 1); }, 10s));
    desktop->key(pid(), "Return");
    EXPECT_EQ(session->waitForExit(10s), 0);
    for (const auto& utterance : orca.spoken()) {
        std::printf("said: %s\n", utterance.c_str());
    }
}

// The question and the longest outcome, everything left: the session's user
// may not change the all-users items, the install folder or the home (which
// is not theirs), and the driver ignores the interrupt. With twice the scale
// or twice the text size, on a small screen too, each window lies on the
// screen, the question shows to its last word with the buttons below it, and
// the outcome shows to its last item or draws a scroll bar beside the text.
struct ScaleCase {
    const char* name;
    gui::DesktopKind desktop;
    int width, height; // the screen's
    const char* setting;
    int scale; // screen pixels per window pixel
    const char* language;
    const Texts* texts;
};

void PrintTo(const ScaleCase& row, std::ostream* out) {
    *out << row.name;
}

// Twice the text size as a desktop's settings give it to GTK on Wayland.
const char* const kLargeTextSettings = "[org/gnome/desktop/interface]\ntext-scaling-factor=2.0\n";

class UninstallGuiScaleTest : public UninstallGuiTest,
                              public ::testing::WithParamInterface<ScaleCase> {
protected:
    gui::DesktopKind desktopKind() const override { return GetParam().desktop; }
    std::pair<int, int> screenSize() const override {
        return {GetParam().width, GetParam().height};
    }

    gui::Accessible screen() const {
        gui::Accessible whole;
        whole.role = "screen";
        whole.width = desktop->width() / GetParam().scale;
        whole.height = desktop->height() / GetParam().scale;
        return whole;
    }
};

TEST_P(UninstallGuiScaleTest, TheQuestionAndTheLongestOutcomeShowWholeOnTheScreen) {
    driverOptions = "--ignore-interrupt";
    homeBelongsToUser = false;
    settings = {GetParam().setting};
    testsupport::writeFile(stage / "home/.config/glib-2.0/settings/keyfile", kLargeTextSettings);
    ASSERT_TRUE(start(GetParam().language, "nobody"));
    writeConfiguration(driverPid());
    const auto shown = dialog();
    ASSERT_TRUE(shown);
    screenshot("dialog");
    const auto& [frame, prompt, ok, cancel] = *shown;
    EXPECT_EQ(prompt.name, GetParam().texts->prompt);
    EXPECT_TRUE(within(frame, screen()));
    ASSERT_TRUE(prompt.lastCharacter);
    EXPECT_TRUE(within(*prompt.lastCharacter, prompt));
    EXPECT_TRUE(within(prompt, frame));
    EXPECT_LE(prompt.bottom(), ok.y);
    EXPECT_TRUE(within(ok, frame));
    EXPECT_TRUE(within(cancel, frame));

    ASSERT_TRUE(desktop->press(pid(), "push button", ok.name, user));
    const auto told = message();
    ASSERT_TRUE(told);
    screenshot("message");
    // Five things left, each with why on the line below it.
    std::size_t items = 0;
    for (auto at = told->text.find("\n\u2022 "); at != std::string::npos;
         at = told->text.find("\n\u2022 ", at + 1)) {
        ++items;
    }
    EXPECT_EQ(items, 5u) << told->text;
    EXPECT_EQ(std::count(told->text.begin(), told->text.end(), '\n'), 10) << told->text;

    const auto tree = withoutTitleBars(desktop->tree(pid(), user));
    const auto window = gui::find(tree, "alert");
    const auto text = gui::find(tree, "label");
    ASSERT_TRUE(window && text);
    const auto area = holderOf(tree, *text);
    ASSERT_TRUE(area);
    EXPECT_TRUE(within(*window, screen()));
    // The text's area lies inside the window above its button, and its last
    // character, on the text's last line, within the text.
    EXPECT_TRUE(within(*area, *window));
    EXPECT_LE(area->bottom(), told->button.y);
    EXPECT_TRUE(within(told->button, *window));
    ASSERT_TRUE(text->lastCharacter);
    EXPECT_TRUE(within(*text->lastCharacter, *text));
    // Either the last character shows in the area, or a scroll bar beside the
    // text says that it goes on.
    const auto bar = gui::find(tree, "scroll bar");
    if (within(*text->lastCharacter, *area)) {
        EXPECT_FALSE(bar);
    } else {
        ASSERT_TRUE(bar) << "text hidden below " << area->bottom() << " without a scroll bar";
        // Beside the text, as tall as its area.
        EXPECT_TRUE(within(*bar, *window));
        EXPECT_GE(bar->x, text->right());
        EXPECT_EQ(bar->y, area->y);
        EXPECT_EQ(bar->height, area->height);
    }

    EXPECT_TRUE(desktop->press(pid(), "push button", told->button.name, user));
    EXPECT_EQ(session->waitForExit(10s), 1); // something is left
}

INSTANTIATE_TEST_SUITE_P(
    Scales, UninstallGuiScaleTest,
    ::testing::Values(ScaleCase{"WindowScale", gui::DesktopKind::Xvfb, 1024, 768, "GDK_SCALE=2", 2,
                                "de_DE.UTF-8", &kGerman},
                      ScaleCase{"TextScale", gui::DesktopKind::Xvfb, 1024, 768, "GDK_DPI_SCALE=2",
                                1, "de_DE.UTF-8", &kGerman},
                      ScaleCase{"SmallScreenWindowScaleEnglish", gui::DesktopKind::Xvfb, 800, 600,
                                "GDK_SCALE=2", 2, "en_US.UTF-8", &kEnglish},
                      ScaleCase{"SmallScreenWindowScaleGerman", gui::DesktopKind::Xvfb, 800, 600,
                                "GDK_SCALE=2", 2, "de_DE.UTF-8", &kGerman},
                      ScaleCase{"SmallScreenTextScaleEnglish", gui::DesktopKind::Xvfb, 800, 600,
                                "GDK_DPI_SCALE=2", 1, "en_US.UTF-8", &kEnglish},
                      ScaleCase{"SmallScreenTextScaleGerman", gui::DesktopKind::Xvfb, 800, 600,
                                "GDK_DPI_SCALE=2", 1, "de_DE.UTF-8", &kGerman},
                      ScaleCase{"SmallScreenSwayLargeTextEnglish", gui::DesktopKind::Sway, 800, 600,
                                "GSETTINGS_BACKEND=keyfile", 1, "en_US.UTF-8", &kEnglish},
                      ScaleCase{"SmallScreenSwayLargeTextGerman", gui::DesktopKind::Sway, 800, 600,
                                "GSETTINGS_BACKEND=keyfile", 1, "de_DE.UTF-8", &kGerman}),
    [](const auto& info) { return std::string(info.param.name); });

// Drivers of three users, one of them slow to quit, and a copy of the driver's
// program outside the install folder: after OK every driver ends, the copy
// lives, and while the slow one quits the program shows that it is working.
TEST_F(UninstallGuiWindowManagerTest, EveryDriverEndsAndTheRunShowsItIsWorking) {
    moreProcesses = R"sh(
driver="/Applications/Zorvane Vyx Drivers/Corvantile.app/AppRun"
cp "$driver" "$STAGE/outsider"
as() { user=$1; shift; setpriv --reuid="$user" --regid="$(id -g "$user")" --clear-groups env --default-signal=INT "$@"; }
waiting() { grep -lx do_sigtimedwait /proc/[0-9]*/wchan 2>/dev/null | wc -l; }
before=$(waiting)
as nobody "$driver" "$STAGE/nobody-report" & echo $! > "$STAGE/nobody.pid"
as daemon "$driver" --quit-delay 2 "$STAGE/slow-report" & echo $! > "$STAGE/slow.pid"
as nobody "$STAGE/outsider" "$STAGE/outsider-report" &
# The three wait for their stop before the run starts, or an early interrupt
# would end them at once and the run would not last.
for _ in $(seq 400); do [ "$(waiting)" -ge $((before + 3)) ] && break; sleep 0.05; done
)sh";
    ASSERT_TRUE(start("zh_CN.UTF-8"));
    const auto shown = dialog();
    ASSERT_TRUE(shown);
    writeConfiguration(driverPid());
    desktop->click(shown->ok);

    std::optional<gui::Accessible> bar;
    ASSERT_TRUE(gui::waitUntil(
        [&] { return (bar = gui::find(desktop->tree(pid()), "progress bar")).has_value(); }, 5s));
    const auto during = desktop->tree(pid());
    screenshot("working");
    EXPECT_EQ(bar->name, "正在卸载，请稍候…");
    EXPECT_TRUE(gui::find(during, "dialog", std::string("Zorvane Vyx Drivers V7.0")));
    EXPECT_TRUE(showingButtons(during).empty());
    EXPECT_TRUE(desktop->keptAbove(pid()));
    EXPECT_EQ(testsupport::readFile(stage / "slow-report"), "SIGINT\n");

    const auto told = message(30s);
    ASSERT_TRUE(told);
    screenshot("message");
    EXPECT_EQ(told->text, kCompletes.text);
    EXPECT_FALSE(gui::find(desktop->tree(pid()), "progress bar"));
    // The copy outside the install folder lives on; it ends with the sandbox,
    // that is with the program, so it is looked for while the program runs.
    // Seen from here, its path has the sandbox's root in front.
    const std::string outsider = stage / "outsider";
    bool outsiderRuns = false;
    for (const pid_t process : testsupport::descendants(session->pid())) {
        const std::string program = testsupport::programOf(process);
        outsiderRuns = outsiderRuns || (program.size() >= outsider.size() &&
                                        program.compare(program.size() - outsider.size(),
                                                        outsider.size(), outsider) == 0);
    }
    EXPECT_TRUE(outsiderRuns);
    desktop->key(pid(), "Return");
    EXPECT_EQ(session->waitForExit(10s), 0);
    for (const char* driver : {"driver", "nobody", "slow"}) {
        EXPECT_EQ(testsupport::readFile(stage / (std::string(driver) + "-report")), "SIGINT\n")
            << driver;
    }
    EXPECT_EQ(testsupport::readFile(stage / "outsider-report"), "");
}

// Each button answers to Alt and the first letter of its label that the
// other has not taken, where the label has one: the question with OK or
// Cancel, and the outcome with its OK.
struct AccessKeyCase {
    const char* name;
    const char* language;
    const char* questionKey;
    int exitStatus;         // 3 for Cancel
    const char* outcomeKey; // after OK
};

void PrintTo(const AccessKeyCase& row, std::ostream* out) {
    *out << row.name;
}

class UninstallGuiAccessKeyTest : public UninstallGuiTest,
                                  public ::testing::WithParamInterface<AccessKeyCase> {};

TEST_P(UninstallGuiAccessKeyTest, AltAndTheUnderlinedLetterAnswers) {
    ASSERT_TRUE(start(GetParam().language));
    writeConfiguration(driverPid());
    ASSERT_TRUE(dialog());
    desktop->key(pid(), GetParam().questionKey);
    if (GetParam().exitStatus != 3) {
        ASSERT_TRUE(message());
        screenshot("message");
        desktop->key(pid(), GetParam().outcomeKey);
    }
    EXPECT_EQ(session->waitForExit(10s), GetParam().exitStatus);
    EXPECT_EQ(driverReport(), GetParam().exitStatus == 3 ? "" : "SIGINT\n");
}

INSTANTIATE_TEST_SUITE_P(
    Keys, UninstallGuiAccessKeyTest,
    ::testing::Values(AccessKeyCase{"EnglishOk", "en_US.UTF-8", "alt+o", 0, "alt+o"},
                      AccessKeyCase{"EnglishCancel", "en_US.UTF-8", "alt+c", 3, ""},
                      AccessKeyCase{"GermanOk", "de_DE.UTF-8", "alt+o", 0, "alt+o"},
                      AccessKeyCase{"GermanAbbrechen", "de_DE.UTF-8", "alt+a", 3, ""},
                      AccessKeyCase{"SpanishAceptar", "es_ES.UTF-8", "alt+a", 0, "alt+a"},
                      AccessKeyCase{"SpanishCancelar", "es_ES.UTF-8", "alt+c", 3, ""},
                      // ОК and Отмена: the second takes its first letter not taken. The
                      // keyboard has no Cyrillic; the desktop binds the small letter and
                      // its capital to a spare key first, and the key sends the small one.
                      AccessKeyCase{"RussianOk", "ru_RU.UTF-8", "alt+Cyrillic_o", 0,
                                    "alt+Cyrillic_o"},
                      AccessKeyCase{"RussianCancel", "ru_RU.UTF-8", "alt+Cyrillic_te", 3, ""},
                      // Chinese, Japanese and Korean labels name their letter: 确定(O), 取消(C).
                      AccessKeyCase{"ChineseOk", "zh_CN.UTF-8", "alt+o", 0, "alt+o"},
                      AccessKeyCase{"ChineseCancel", "zh_CN.UTF-8", "alt+c", 3, ""},
                      AccessKeyCase{"TraditionalChineseCancel", "zh_TW.UTF-8", "alt+c", 3, ""},
                      AccessKeyCase{"JapaneseOk", "ja_JP.UTF-8", "alt+o", 0, "alt+o"},
                      AccessKeyCase{"JapaneseCancel", "ja_JP.UTF-8", "alt+c", 3, ""},
                      AccessKeyCase{"KoreanOk", "ko_KR.UTF-8", "alt+o", 0, "alt+o"}),
    [](const auto& info) { return std::string(info.param.name); });

// On a small screen with large text the outcome scrolls. Focus always rests
// on something a screen reader can name: the progress bar while the run
// lasts, and in the outcome the text's scrolling area, marked, once Tab takes
// the focus there; Orca never says "panel".
class UninstallGuiSmallScreenTest : public UninstallGuiWindowManagerTest {
protected:
    std::pair<int, int> screenSize() const override { return {800, 600}; }
};

TEST_F(UninstallGuiSmallScreenTest, FocusRestsOnNamedThingsThatShowIt) {
    gui::ScreenReader orca(*desktop, std::string(GUI_SCREENSHOT_DIR) + "/" + testName());
    ASSERT_TRUE(orca.ready()) << "Orca did not start";
    driverOptions = "--ignore-interrupt";
    settings = {"GDK_SCALE=2", "GDK_DPI_SCALE=2"};
    ASSERT_TRUE(start("en_US.UTF-8"));
    writeConfiguration(driverPid());
    const auto shown = dialog();
    ASSERT_TRUE(shown);
    EXPECT_TRUE(
        gui::waitUntil([&] { return saidAfter(orca.spoken(), kEnglish.prompt).has_value(); }, 10s));
    ASSERT_TRUE(desktop->press(pid(), "push button", shown->ok.name));
    // The bar can be in the tree a moment before the window manager gives
    // the window its focus; a busy machine widens that moment.
    std::optional<gui::Accessible> bar;
    EXPECT_TRUE(gui::waitUntil(
        [&] {
            bar = gui::find(desktop->tree(pid()), "progress bar");
            return bar && bar->focused;
        },
        5s));
    screenshot("working");
    EXPECT_TRUE(bar && bar->focused);
    EXPECT_TRUE(gui::waitUntil(
        [&] { return saidAfter(orca.spoken(), "Uninstalling, please wait").has_value(); }, 10s));
    const auto told = message(30s);
    ASSERT_TRUE(told);
    const auto tree = desktop->tree(pid());
    EXPECT_TRUE(gui::find(tree, "scroll bar"));
    EXPECT_TRUE(told->button.focused);
    // The window takes the screen's room: the frame lies on the screen, and
    // one more line of the text (GDK_SCALE=2: two screen pixels each) would not.
    const auto frame = desktop->frame(pid());
    const auto text = gui::find(tree, "label");
    ASSERT_TRUE(frame && text && text->lastCharacter);
    EXPECT_GE(frame->y, 0);
    EXPECT_LE(frame->y + frame->height, desktop->height());
    EXPECT_GT(frame->height + 2 * text->lastCharacter->height, desktop->height());

    const std::size_t before = orca.spoken().size();
    desktop->key(pid(), "Tab");
    std::optional<gui::Accessible> focused;
    EXPECT_TRUE(gui::waitUntil([&] {
        for (const auto& object : desktop->tree(pid())) {
            if (object.focused && object.showing) {
                focused = object;
            }
        }
        return focused && focused->role != "push button";
    }));
    ASSERT_TRUE(focused);
    screenshot("text-focused");
    EXPECT_EQ(focused->name, told->text);
    EXPECT_EQ(focused->role, "scroll pane");

    // The keyboard scrolls the text to its end.
    desktop->key(pid(), "End");
    ::testing::AssertionResult endShows = ::testing::AssertionFailure() << "no text";
    gui::waitUntil([&] {
        const auto now = desktop->tree(pid());
        const auto label = gui::find(now, "label");
        const auto area = label ? holderOf(now, *label) : std::nullopt;
        if (area && label->lastCharacter) {
            endShows = within(*label->lastCharacter, *area);
        }
        return bool(endShows);
    });
    EXPECT_TRUE(endShows);
    screenshot("text-end");

    desktop->key(pid(), "Escape");
    EXPECT_EQ(session->waitForExit(10s), 1);
    // Orca writes its log in pieces; the program's end makes it write more.
    EXPECT_TRUE(gui::waitUntil(
        [&] { return saidAfter(orca.spoken(), "could not be uninstalled", before).has_value(); },
        10s));
    for (const auto& utterance : orca.spoken()) {
        std::printf("said: %s\n", utterance.c_str());
        EXPECT_EQ(utterance.find("panel."), std::string::npos) << utterance;
    }
}

// The system language decides the texts: its own catalogue, else the nearest
// of the same language, else English. The C library locale of some of these
// languages is not available, which must not matter (nor show a warning).
struct LanguageCase {
    const char* name;
    const char* language;
    bool catalogues;    // the install folder holds LANG
    bool installFolder; // the install folder exists at all
    const Texts* expected;
};

void PrintTo(const LanguageCase& row, std::ostream* out) {
    *out << row.language;
}

class UninstallGuiLanguageTest : public UninstallGuiTest,
                                 public ::testing::WithParamInterface<LanguageCase> {};

TEST_P(UninstallGuiLanguageTest, ShowsTheTextsOfTheBestCatalogue) {
    const auto& param = GetParam();
    if (!param.catalogues) {
        testsupport::run({"rm", "-rf", stage / (kStagedInstallFolder + "/LANG")});
    }
    if (!param.installFolder) {
        testsupport::run({"rm", "-rf", stage / kStagedInstallFolder});
    }
    ASSERT_TRUE(start(param.language));
    const auto shown = dialog();
    ASSERT_TRUE(shown);
    screenshot("dialog");

    EXPECT_EQ(shown->prompt.name, param.expected->prompt);
    EXPECT_EQ(shown->ok.name, param.expected->ok);
    EXPECT_EQ(shown->cancel.name, param.expected->cancel);
    EXPECT_EQ(showingWindows(), 1);
    // A pending warning box would keep the program alive.
    desktop->key(pid(), "Escape");
    EXPECT_EQ(session->waitForExit(10s), 3);
}

INSTANTIATE_TEST_SUITE_P(
    Languages, UninstallGuiLanguageTest,
    ::testing::Values(
        LanguageCase{"ChineseDesktop", "zh_CN.UTF-8", true, true, &kChinese},
        LanguageCase{"GermanDesktop", "de_DE.UTF-8", true, true, &kGerman},
        LanguageCase{"JapaneseDesktop", "ja_JP.UTF-8", true, true, &kJapanese},
        LanguageCase{"TaiwaneseDesktop", "zh_TW.UTF-8", true, true, &kTraditionalChinese},
        LanguageCase{"HongKongTakesTraditional", "zh_HK.UTF-8", true, true, &kTraditionalChinese},
        LanguageCase{"MacaoTakesTraditional", "zh_MO.UTF-8", true, true, &kTraditionalChinese},
        LanguageCase{"SingaporeTakesSimplified", "zh_SG.UTF-8", true, true, &kChinese},
        LanguageCase{"KoreanDesktop", "ko_KR.UTF-8", true, true, &kKorean},
        LanguageCase{"SpanishDesktop", "es_ES.UTF-8", true, true, &kSpanish},
        LanguageCase{"MexicoTakesSpanish", "es_MX.UTF-8", true, true, &kSpanish},
        LanguageCase{"ItalianDesktop", "it_IT.UTF-8", true, true, &kItalian},
        LanguageCase{"BrazilianDesktop", "pt_BR.UTF-8", true, true, &kBrazilian},
        LanguageCase{"PortugalTakesBrazilian", "pt_PT.UTF-8", true, true, &kBrazilian},
        LanguageCase{"RussianDesktop", "ru_RU.UTF-8", true, true, &kRussian},
        LanguageCase{"SwissGermanTakesGerman", "de_CH.UTF-8", true, true, &kGerman},
        LanguageCase{"PolishDesktop", "pl_PL.UTF-8", true, true, &kPolish},
        LanguageCase{"DutchDesktop", "nl_NL.UTF-8", true, true, &kDutch},
        LanguageCase{"TurkishDesktop", "tr_TR.UTF-8", true, true, &kTurkish},
        LanguageCase{"CzechDesktop", "cs_CZ.UTF-8", true, true, &kCzech},
        LanguageCase{"SwedishDesktop", "sv_SE.UTF-8", true, true, &kSwedish},
        LanguageCase{"UkrainianDesktop", "uk_UA.UTF-8", true, true, &kUkrainian},
        LanguageCase{"VietnameseDesktop", "vi_VN.UTF-8", true, true, &kVietnamese},
        LanguageCase{"ThaiDesktop", "th_TH.UTF-8", true, true, &kThai},
        LanguageCase{"IndonesianDesktop", "id_ID.UTF-8", true, true, &kIndonesian},
        LanguageCase{"ArabicDesktop", "ar_EG.UTF-8", true, true, &kArabic},
        LanguageCase{"HebrewDesktop", "he_IL.UTF-8", true, true, &kHebrew},
        LanguageCase{"FinnishHasNoCatalogueSoEnglish", "fi_FI.UTF-8", true, true, &kEnglish},
        LanguageCase{"MissingLocaleIsUnknownSoEnglish", "fr_FR.UTF-8", true, true, &kEnglish},
        LanguageCase{"NoCataloguesGiveTheSourceTexts", "de_DE.UTF-8", false, true, &kSourceTexts},
        // The program carries the English texts for a run without the folder.
        LanguageCase{"NoInstallFolderStillAsksInEnglish", "de_DE.UTF-8", false, false, &kEnglish}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
