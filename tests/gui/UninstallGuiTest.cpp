// The Uninstall program as built, on a staged sample install in the test
// sandbox: a running stand-in driver inside the bundle, the all-users login item
// that the install program made, the user's login item and preferences file.
// It runs on its own X server and is driven with real input; what its windows
// show is read from the accessibility bus, and each test saves screenshots in
// the build folder (tests/gui/screenshots).

#include "GuiSession.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

using namespace std::chrono_literals;
using testsupport::TempDir;

const std::string kFolder = "Applications/Zorvane Vyx Drivers";
const std::string kBundle = "/" + kFolder + "/Corvantile.app";
const std::string kPreferences = "home/Library/Preferences/com.Zorvane.Position.plist";
const std::string kUserAutostart = "home/.config/autostart";

struct Texts {
    std::string prompt, ok, cancel;
};
const Texts kChinese{"您确实要卸载 Zorvane Vyx Drivers V7.0 吗？", "确定", "取消"};
const Texts kEnglish{"Do you really want to uninstall Zorvane Vyx Drivers V7.0?", "OK", "Cancel"};
const Texts kGerman{"Möchten Sie Zorvane Vyx Drivers V7.0 wirklich deinstallieren?", "OK",
                    "Abbrechen"};
const Texts kJapanese{"Zorvane Vyx Drivers V7.0 をアンインストールしますか？", "OK", "キャンセル"};
const std::string kCompleted = "Zorvane Vyx Drivers V7.0 程序卸载完成。";

// Started by the sandbox in place of a login: starts the driver from the bundle
// as its login item would, notes its process id, and becomes the uninstaller.
const char* const kSessionScript = R"sh(#!/bin/sh
driver="/Applications/Zorvane Vyx Drivers/Corvantile.app/AppRun"
if [ -x "$driver" ]; then
    "$driver" "$STAGE/driver-report" &
    echo $! > "$STAGE/driver.pid.new"
    mv "$STAGE/driver.pid.new" "$STAGE/driver.pid"
fi
exec "$UNINSTALL"
)sh";

// C library locales compiled for the tests into the build folder, for LOCPATH.
// Languages without one stand for a system language whose locale is missing,
// which the toolkit cannot detect.
std::string localeFolder() {
    const std::string folder = GUI_LOCALE_DIR;
    for (const char* input : {"zh_CN", "de_DE", "ja_JP", "it_IT"}) {
        const std::string name = std::string(input) + ".UTF-8";
        if (testsupport::exists(folder + "/" + name)) {
            continue;
        }
        const std::string building = folder + "/" + name + ".new";
        testsupport::run({"rm", "-rf", building});
        testsupport::run({"localedef", "--no-archive", "-c", "-i", input, "-f", "UTF-8", building});
        std::rename(building.c_str(), (folder + "/" + name).c_str());
    }
    return folder;
}

std::string testName() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (auto& c : name) {
        if (c == '/') {
            c = '-';
        }
    }
    return name;
}

std::string desktopEntry(const std::string& name, const std::string& program) {
    return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=\"" + program + "\"\n";
}

class UninstallGuiTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::chmod(stage.path().c_str(), 0777); // the session's notes, also as another user
        testsupport::stagePackage(stage.path());
        ASSERT_EQ(
            testsupport::runSandboxed(stage.path(), {testsupport::programPath("install")}).status,
            0);
        ASSERT_EQ(globalEntries().size(), 1u);
        testsupport::writeFile(stage / (kUserAutostart + "/zorvane-vyx.desktop"),
                               desktopEntry("Zorvane Vyx", kBundle + "/AppRun"));
        testsupport::writeFile(stage / kPreferences, "<plist/>\n");
        testsupport::writeFile(stage / "session.sh", kSessionScript, 0755);
    }

    // Starts Uninstall with `language` as the system language and waits for its
    // first window; false when none appeared.
    bool start(const std::string& language, const std::string& sessionUser = "") {
        user = sessionUser;
        if (!user.empty()) {
            std::system(("chown -R " + user + " '" + (stage / "home") + "'").c_str());
        }
        std::vector<std::string> argv{GUI_SANDBOX};
        if (!user.empty()) {
            argv.insert(argv.end(), {"--user", user});
        }
        argv.insert(argv.end(), {"--bind", TEST_BUILD_DIR, stage.path(), "--", "/bin/sh",
                                 stage / "session.sh"});
        session.emplace(argv,
                        std::vector<std::string>{
                            "PATH=/usr/sbin:/usr/bin:/sbin:/bin",
                            "DISPLAY=" + desktop.display(),
                            "LANG=" + language,
                            "LOCPATH=" + localeFolder(),
                            "XDG_CONFIG_HOME=" + (stage / "home/.config"),
                            "AT_SPI_BUS_ADDRESS=" + desktop.accessibilityBus(),
                            "DBUS_SESSION_BUS_ADDRESS=" + desktop.accessibilityBus(),
                            "STAGE=" + stage.path(),
                            "UNINSTALL=" + testsupport::programPath("Uninstall"),
                        },
                        std::string(GUI_SCREENSHOT_DIR) + "/" + testName() + ".log");
        window = firstWindow();
        return !window.empty();
    }

    std::string firstWindow() const {
        const auto windows = desktop.windows(session->pid());
        return windows.empty() ? std::string() : windows.front();
    }

    // The dialog's question and buttons, once the accessibility bus shows them.
    struct Dialog {
        gui::Accessible frame, prompt, ok, cancel;
    };
    std::optional<Dialog> dialog() const {
        std::optional<Dialog> found;
        gui::waitUntil([&] {
            const auto tree = desktop.tree(session->pid(), user);
            std::vector<gui::Accessible> buttons;
            for (const auto& object : tree) {
                if (object.showing && object.role == "push button") {
                    buttons.push_back(object);
                }
            }
            const auto frame = gui::find(tree, "frame");
            const auto prompt = gui::find(tree, "label");
            if (!frame || !prompt || buttons.size() != 2) {
                return false;
            }
            found = Dialog{*frame, *prompt, buttons[0], buttons[1]};
            return true;
        });
        return found;
    }

    // The message box's text and title, once it shows.
    struct Message {
        std::string text, title, window;
    };
    std::optional<Message> message(std::chrono::milliseconds timeout = 20s) const {
        std::optional<Message> found;
        gui::waitUntil(
            [&] {
                const auto tree = desktop.tree(session->pid(), user);
                if (!gui::find(tree, "alert")) {
                    return false;
                }
                const auto text = gui::find(tree, "label");
                if (!text) {
                    return false;
                }
                found = Message{text->name, "", firstWindow()};
                return true;
            },
            timeout);
        if (found) {
            found->title = desktop.windowName(found->window);
        }
        return found;
    }

    // The number of windows of the program that show, dialogs and boxes alike.
    int showingWindows() const {
        int count = 0;
        for (const auto& object : desktop.tree(session->pid(), user)) {
            count += object.depth == 1 && object.showing ? 1 : 0;
        }
        return count;
    }

    int driverPid() const {
        std::string text;
        gui::waitUntil(
            [&] { return !(text = testsupport::readFile(stage / "driver.pid")).empty(); }, 10s);
        return std::atoi(text.c_str());
    }

    bool driverRunning() const {
        const std::string stat =
            testsupport::readFile("/proc/" + std::to_string(driverPid()) + "/stat");
        const auto state = stat.rfind(") ");
        return state != std::string::npos && stat[state + 2] != 'Z';
    }

    std::string driverReport() const { return testsupport::readFile(stage / "driver-report"); }

    void writeConfiguration(int pid) {
        testsupport::writeFile(stage / (kFolder + "/Config/config.xml"),
                               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Driver>\n  <Global>\n"
                               "    <Pid BoardSer=\"" +
                                   std::to_string(pid) + "\"/>\n  </Global>\n</Driver>\n");
    }

    std::vector<std::string> globalEntries() const {
        return testsupport::listFolder(stage / "xdg-autostart");
    }
    std::vector<std::string> userEntries() const {
        return testsupport::listFolder(stage / kUserAutostart);
    }
    bool installFolderExists() const { return testsupport::exists(stage / kFolder); }
    bool preferencesExist() const { return testsupport::exists(stage / kPreferences); }

    // Everything the uninstaller may change, with sizes and modes.
    std::string systemState() const {
        return testsupport::run({"sh", "-c",
                                 "cd '" + stage.path() +
                                     "' && find Applications xdg-autostart home/Library "
                                     "home/.config/autostart -printf "
                                     "'%p %y %s %m\\n' | sort"})
            .output;
    }

    std::string screenshot(const std::string& step) const {
        return desktop.screenshot(testName() + "-" + step);
    }

    TempDir stage;
    gui::Desktop desktop{std::string(GUI_SCREENSHOT_DIR) + "/" + testName()};
    std::optional<gui::Process> session;
    std::string window;
    std::string user; // the session's, when not the test's
};

TEST_F(UninstallGuiTest, OpensCentredWithFocusOnCancelAndTheDesignedSpacing) {
    ASSERT_TRUE(start("zh_CN.UTF-8"));
    const auto shown = dialog();
    ASSERT_TRUE(shown);
    screenshot("dialog");
    const auto& [frame, prompt, ok, cancel] = *shown;

    EXPECT_EQ(desktop.windowName(window), "");
    EXPECT_TRUE(cancel.focused);
    EXPECT_FALSE(ok.focused);
    EXPECT_LE(std::abs(frame.x + frame.width / 2 - desktop.width() / 2), 1);
    EXPECT_LE(std::abs(frame.y + frame.height / 2 - desktop.height() / 2), 1);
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

// Ways of answering no; each ends the program and changes nothing.
enum class Answer { ClickCancel, Escape, ReturnAtOnce, CloseBox };

void PrintTo(Answer answer, std::ostream* out) {
    *out << static_cast<int>(answer);
}

class UninstallGuiCloseTest : public UninstallGuiTest,
                              public ::testing::WithParamInterface<Answer> {};

TEST_P(UninstallGuiCloseTest, EndsTheProgramAndTouchesNothing) {
    const auto before = systemState();
    ASSERT_TRUE(start("zh_CN.UTF-8"));
    if (GetParam() == Answer::ReturnAtOnce) {
        desktop.key(window, "Return"); // focus starts on Cancel
    } else {
        const auto shown = dialog();
        ASSERT_TRUE(shown);
        screenshot("before");
        if (GetParam() == Answer::ClickCancel) {
            desktop.click(shown->cancel);
        } else if (GetParam() == Answer::Escape) {
            desktop.key(window, "Escape");
        } else {
            desktop.closeBox(window);
        }
    }

    EXPECT_EQ(session->waitForExit(10s), 0);
    EXPECT_EQ(systemState(), before);
    EXPECT_TRUE(driverRunning());
    EXPECT_EQ(driverReport(), "");
}

std::string answerName(const ::testing::TestParamInfo<Answer>& info) {
    static const char* const names[] = {"ClickCancel", "Escape", "ReturnAtOnce", "CloseBox"};
    return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Answers, UninstallGuiCloseTest,
                         ::testing::Values(Answer::ClickCancel, Answer::Escape,
                                           Answer::ReturnAtOnce, Answer::CloseBox),
                         answerName);

TEST_F(UninstallGuiTest, OkStopsTheDriverRemovesEverythingAndSaysItIsComplete) {
    ASSERT_TRUE(start("zh_CN.UTF-8"));
    writeConfiguration(driverPid());
    const auto shown = dialog();
    ASSERT_TRUE(shown);
    desktop.click(shown->ok);

    const auto told = message();
    ASSERT_TRUE(told);
    screenshot("message");
    EXPECT_EQ(told->text, kCompleted);
    EXPECT_EQ(told->title, "提示");
    EXPECT_EQ(showingWindows(), 1); // the dialog hid itself
    EXPECT_TRUE(gui::waitUntil([&] { return driverReport() == "SIGINT\n"; }, 5s));
    EXPECT_TRUE(session->waitForExit(500ms) == std::nullopt); // waits for the user

    desktop.key(told->window, "Return");
    EXPECT_EQ(session->waitForExit(10s), 0);
    EXPECT_FALSE(installFolderExists());
    EXPECT_TRUE(testsupport::exists(stage / "Applications"));
    EXPECT_EQ(globalEntries(), std::vector<std::string>{});
    EXPECT_EQ(userEntries(), std::vector<std::string>{});
    EXPECT_FALSE(preferencesExist());
}

TEST_F(UninstallGuiTest, OkWithoutConfigurationRetriesThenGoesOnWithoutSignal) {
    ASSERT_TRUE(start("zh_CN.UTF-8"));
    const auto shown = dialog();
    ASSERT_TRUE(shown);
    const auto clicked = std::chrono::steady_clock::now();
    desktop.click(shown->ok);

    const auto told = message(30s);
    ASSERT_TRUE(told);
    const auto waited = std::chrono::steady_clock::now() - clicked;
    screenshot("message");
    EXPECT_GE(waited, 2500ms);
    EXPECT_LE(waited, 15s);
    EXPECT_EQ(told->text, kCompleted);

    desktop.key(told->window, "Return");
    EXPECT_EQ(session->waitForExit(10s), 0);
    EXPECT_TRUE(driverRunning());
    EXPECT_EQ(driverReport(), "");
    EXPECT_FALSE(installFolderExists());
    EXPECT_EQ(globalEntries(), std::vector<std::string>{});
    EXPECT_EQ(userEntries(), std::vector<std::string>{});
    EXPECT_FALSE(preferencesExist());
}

TEST_F(UninstallGuiTest, AnUnprivilegedUserIsToldWhatIsLeft) {
    ASSERT_TRUE(start("de_DE.UTF-8", "nobody"));
    writeConfiguration(driverPid());
    const auto shown = dialog();
    ASSERT_TRUE(shown);
    desktop.click(shown->ok);

    const auto told = message();
    ASSERT_TRUE(told);
    screenshot("message");
    EXPECT_EQ(told->text, "Zorvane Vyx Drivers V7.0 konnte nicht vollständig deinstalliert werden. "
                          "Noch vorhanden:\n"
                          "\u2022 Installationsordner /Applications/Zorvane Vyx Drivers\n"
                          "\u2022 Anmeldeobjekt für alle Benutzer");
    EXPECT_EQ(told->title, "Hinweis");

    desktop.key(told->window, "Return");
    EXPECT_EQ(session->waitForExit(10s), 0);
    EXPECT_TRUE(gui::waitUntil([&] { return driverReport() == "SIGINT\n"; }, 5s));
    EXPECT_TRUE(testsupport::exists(stage / (kFolder + "/Corvantile.app/AppRun")));
    EXPECT_EQ(globalEntries().size(), 1u);
    EXPECT_EQ(userEntries(), std::vector<std::string>{});
    EXPECT_FALSE(preferencesExist());
}

// The system language decides the texts; the C library locale of some of these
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
        testsupport::run({"rm", "-rf", stage / (kFolder + "/LANG")});
    }
    if (!param.installFolder) {
        testsupport::run({"rm", "-rf", stage / kFolder});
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
    desktop.key(window, "Escape");
    EXPECT_EQ(session->waitForExit(10s), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Languages, UninstallGuiLanguageTest,
    ::testing::Values(
        LanguageCase{"ChineseDesktop", "zh_CN.UTF-8", true, true, &kChinese},
        LanguageCase{"GermanDesktop", "de_DE.UTF-8", true, true, &kGerman},
        LanguageCase{"JapaneseDesktop", "ja_JP.UTF-8", true, true, &kJapanese},
        LanguageCase{"ItalianHasNoCatalogueSoEnglish", "it_IT.UTF-8", true, true, &kEnglish},
        LanguageCase{"MissingLocaleIsUnknownSoEnglish", "pt_BR.UTF-8", true, true, &kEnglish},
        LanguageCase{"NoCataloguesGiveTheSourceTexts", "de_DE.UTF-8", false, true, &kChinese},
        LanguageCase{"NoInstallFolderStillAsks", "de_DE.UTF-8", false, false, &kChinese}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
