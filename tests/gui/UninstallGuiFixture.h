#pragma once

// The Uninstall program as built, on a staged sample install in the test
// sandbox: a running stand-in driver inside the bundle, the all-users login item
// that the install program made, the user's login item and preferences file.
// It runs on a desktop of its own (an X server, alone or with a window manager,
// or a Wayland compositor) and is driven with real input or accessibility
// actions; what its windows show is read from the accessibility bus, and each
// test saves screenshots in the build folder (tests/gui/screenshots). The
// fixture and the readings that the GUI tests share.

#include "tests/gui/GuiSession.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>
#include <utility>

namespace guitest {

using namespace std::chrono_literals;
using testsupport::kGlobalAutostart;
using testsupport::TempDir;

using testsupport::desktopEntry;
using testsupport::kBundle;
using testsupport::kPreferences;
using testsupport::kStagedInstallFolder;
using testsupport::kUserAutostart;
// Where the sandbox shows the build's programs: in folders that only root can change.
constexpr const char* kTrustedPrograms = "/opt/zorvane-vyx-tests/bin";

struct Texts {
    std::string prompt, ok, cancel;
};
// The texts in the code, as they show without a catalogue.
const Texts kSourceTexts{"您确实要卸载 Zorvane Vyx Drivers V7.0 吗？", "确定", "取消"};
// Chinese, Japanese and Korean buttons end in their access key's letter.
const Texts kChinese{"您确实要卸载 Zorvane Vyx Drivers V7.0 吗？", "确定(O)", "取消(C)"};
const Texts kEnglish{"Do you really want to uninstall Zorvane Vyx Drivers V7.0?", "OK", "Cancel"};
const Texts kGerman{"Möchten Sie Zorvane Vyx Drivers V7.0 wirklich deinstallieren?", "OK",
                    "Abbrechen"};
const Texts kJapanese{"Zorvane Vyx Drivers V7.0 を本当にアンインストールしますか？", "OK",
                      "キャンセル(C)"};
const Texts kTraditionalChinese{"您確定要解除安裝 Zorvane Vyx Drivers V7.0 嗎？", "確定(O)",
                                "取消(C)"};
const Texts kKorean{"Zorvane Vyx Drivers V7.0을(를) 정말 제거하시겠습니까?", "확인(O)", "취소(C)"};
const Texts kSpanish{"¿Seguro que desea desinstalar Zorvane Vyx Drivers V7.0?", "Aceptar",
                     "Cancelar"};
const Texts kItalian{"Disinstallare davvero Zorvane Vyx Drivers V7.0?", "OK", "Annulla"};
const Texts kBrazilian{"Deseja realmente desinstalar o Zorvane Vyx Drivers V7.0?", "OK",
                       "Cancelar"};
const Texts kRussian{"Вы действительно хотите удалить Zorvane Vyx Drivers V7.0?", "ОК", "Отмена"};
const Texts kPolish{"Czy na pewno chcesz odinstalować Zorvane Vyx Drivers V7.0?", "OK", "Anuluj"};
const Texts kDutch{"Weet u zeker dat u Zorvane Vyx Drivers V7.0 wilt verwijderen?", "OK",
                   "Annuleren"};
const Texts kTurkish{"Zorvane Vyx Drivers V7.0 gerçekten kaldırılsın mı?", "Tamam", "İptal"};
const Texts kCzech{"Opravdu chcete odinstalovat Zorvane Vyx Drivers V7.0?", "OK", "Zrušit"};
const Texts kSwedish{"Vill du verkligen avinstallera Zorvane Vyx Drivers V7.0?", "OK", "Avbryt"};
const Texts kUkrainian{"Ви справді хочете видалити Zorvane Vyx Drivers V7.0?", "Гаразд",
                       "Скасувати"};
const Texts kVietnamese{"Bạn có thực sự muốn gỡ cài đặt Zorvane Vyx Drivers V7.0 không?", "Đồng ý",
                        "Hủy"};
const Texts kThai{"คุณต้องการถอนการติดตั้ง Zorvane Vyx Drivers V7.0 จริงหรือไม่", "ตกลง", "ยกเลิก"};
const Texts kIndonesian{"Yakin ingin mencopot pemasangan Zorvane Vyx Drivers V7.0?", "OK", "Batal"};
const Texts kArabic{"هل تريد حقًا إلغاء تثبيت Zorvane Vyx Drivers V7.0؟", "موافق", "إلغاء"};
const Texts kHebrew{"האם באמת להסיר את Zorvane Vyx Drivers V7.0?", "אישור", "ביטול"};

// Started by the sandbox in place of a login: starts the driver from the bundle
// as its login item would, notes its process id, and becomes the uninstaller.
const char* const kSessionScript = R"sh(
driver="/Applications/Zorvane Vyx Drivers/Corvantile.app/AppRun"
if [ -x "$driver" ]; then
    "$driver" $DRIVER_OPTIONS "$STAGE/driver-report" &
    for _ in $(seq 400); do waits_for_stop $! && break; sleep 0.05; done
    echo $! > "$STAGE/driver.pid.new"
    mv "$STAGE/driver.pid.new" "$STAGE/driver.pid"
fi
if [ -n "$MORE_PROCESSES" ]; then
    sh -c "$MORE_PROCESSES"
fi
if [ -n "$LAUNCH" ]; then
    exec sh -c "$LAUNCH"
fi
exec $AS_USER "$UNINSTALL"
)sh";

// C library locales compiled for the tests into the build folder, which the
// sandbox makes the machine's own.
// Languages without one stand for a system language whose locale is missing,
// which the toolkit cannot detect. The C library has no locale for Macao; it
// is made from Hong Kong's.
inline std::string localeFolder() {
    return testsupport::compileLocales(
        GUI_LOCALE_DIR,
        {{"zh_CN", "zh_CN"}, {"zh_TW", "zh_TW"}, {"zh_HK", "zh_HK"}, {"zh_HK", "zh_MO"},
         {"zh_SG", "zh_SG"}, {"de_DE", "de_DE"}, {"de_CH", "de_CH"}, {"ja_JP", "ja_JP"},
         {"ko_KR", "ko_KR"}, {"es_ES", "es_ES"}, {"es_MX", "es_MX"}, {"it_IT", "it_IT"},
         {"pt_BR", "pt_BR"}, {"pt_PT", "pt_PT"}, {"ru_RU", "ru_RU"}, {"sv_SE", "sv_SE"},
         {"fi_FI", "fi_FI"}, {"pl_PL", "pl_PL"}, {"nl_NL", "nl_NL"}, {"tr_TR", "tr_TR"},
         {"cs_CZ", "cs_CZ"}, {"uk_UA", "uk_UA"}, {"vi_VN", "vi_VN"}, {"th_TH", "th_TH"},
         {"id_ID", "id_ID"}, {"ar_EG", "ar_EG"}, {"he_IL", "he_IL"}, {"en_US", "en_US"}});
}

// The objects of the program's windows without the title bars that GTK draws
// itself where the compositor draws none (a panel right below the window,
// holding the title and a close button).
inline gui::Tree withoutTitleBars(const gui::Tree& tree) {
    gui::Tree content;
    int skipBelow = 0; // the depth of the title bar being skipped, or 0
    for (const auto& object : tree) {
        if (skipBelow != 0 && object.depth > skipBelow) {
            continue;
        }
        skipBelow = object.depth == 2 && object.role == "panel" ? 2 : 0;
        if (skipBelow == 0) {
            content.push_back(object);
        }
    }
    return content;
}

// The first showing window with this role and the objects inside it; empty
// when none shows.
inline gui::Tree windowOf(const gui::Tree& tree, const std::string& role) {
    gui::Tree window;
    for (const auto& object : tree) {
        if (object.depth == 1) {
            if (!window.empty()) {
                break;
            }
            if (object.showing && object.role == role) {
                window.push_back(object);
            }
        } else if (!window.empty()) {
            window.push_back(object);
        }
    }
    return window;
}

inline std::vector<gui::Accessible> showingButtons(const gui::Tree& tree);

// The showing window that holds a text and one button, the outcome, and the
// objects inside it; empty when none shows.
inline gui::Tree outcomeWindow(const gui::Tree& tree) {
    std::vector<gui::Tree> windows;
    for (const auto& object : tree) {
        if (object.depth == 1) {
            windows.emplace_back();
        }
        if (!windows.empty()) {
            windows.back().push_back(object);
        }
    }
    for (const auto& window : windows) {
        if (window.front().showing && gui::find(window, "label") &&
            showingButtons(window).size() == 1) {
            return window;
        }
    }
    return {};
}

// How long the outcome takes no answer after it shows, with a margin.
constexpr auto kOutcomeFirstMoment = std::chrono::milliseconds(600);

inline std::vector<gui::Accessible> showingButtons(const gui::Tree& tree) {
    std::vector<gui::Accessible> buttons;
    for (const auto& object : tree) {
        if (object.showing && object.role == "push button") {
            buttons.push_back(object);
        }
    }
    return buttons;
}

// Whether `box` (a window or its frame) is centred on the desktop, to a pixel.
template <typename Box>
::testing::AssertionResult centredOn(const gui::Desktop& desktop, const Box& box) {
    const int right = box.x + box.width / 2 - desktop.width() / 2;
    const int down = box.y + box.height / 2 - desktop.height() / 2;
    if (std::abs(right) <= 1 && std::abs(down) <= 1) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "the centre is " << right << " to the right and " << down << " down";
}

inline std::string testName() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (auto& c : name) {
        if (c == '/') {
            c = '-';
        }
    }
    return name;
}

class UninstallGuiTest : public ::testing::Test {
protected:
    virtual gui::DesktopKind desktopKind() const { return gui::DesktopKind::Xvfb; }
    virtual std::pair<int, int> screenSize() const { return {1024, 768}; }

    void SetUp() override {
        desktop.emplace(desktopKind(), std::string(GUI_SCREENSHOT_DIR) + "/" + testName(),
                        screenSize().first, screenSize().second);
        ::chmod(stage.path().c_str(), 0777); // the session's notes, also as another user
        testsupport::stagePackage(stage.path());
        ASSERT_EQ(
            testsupport::runSandboxed(stage.path(), {testsupport::programPath("install")}).status,
            0);
        ASSERT_EQ(globalEntries().size(), 1u);
        testsupport::writeFile(stage / (kUserAutostart + "/zorvane-vyx.desktop"),
                               desktopEntry("Zorvane Vyx", kBundle + "/AppRun"));
        testsupport::writeFile(stage / kPreferences, "<plist/>\n");
        testsupport::writeFile(stage / "session.sh",
                               "#!/bin/sh" + testsupport::kWaitsForStop + kSessionScript, 0755);
    }

    // Starts Uninstall with `language` as the system language and waits for its
    // first window; false when none appeared. The session runs as `sessionUser`
    // (root when empty), and so does the program unless `programUser` is set.
    bool start(const std::string& language, const std::string& sessionUser = "") {
        user = sessionUser.empty() ? programUser : sessionUser;
        if (!user.empty() && homeBelongsToUser) {
            EXPECT_EQ(std::system(("chown -R " + user + " '" + (stage / "home") + "'").c_str()), 0);
        }
        std::vector<std::string> argv{GUI_SANDBOX};
        if (!sessionUser.empty()) {
            argv.insert(argv.end(), {"--user", sessionUser});
        }
        argv.insert(argv.end(), {"--bind", TEST_BUILD_DIR, "--locales", localeFolder()});
        // Root loads the dialog's module only from a place that only root can
        // change, which the build folder need not be.
        argv.insert(argv.end(), {"--bind-at", testsupport::programPath(""), kTrustedPrograms});
        if (!desktop->runtimeFolder().empty()) {
            argv.insert(argv.end(), {"--bind", desktop->runtimeFolder()});
        }
        argv.insert(argv.end(), {stage.path(), "--", "/bin/sh", stage / "session.sh"});
        std::vector<std::string> environment{
            "PATH=/usr/sbin:/usr/bin:/sbin:/bin",
            "LANG=" + language,
            "XDG_CONFIG_HOME=" + (stage / "home/.config"),
            "STAGE=" + stage.path(),
            "DRIVER_OPTIONS=" + driverOptions,
            "MORE_PROCESSES=" + moreProcesses,
            "LAUNCH=" + launch,
            "UNINSTALL=" + std::string(kTrustedPrograms) + "/Uninstall",
            "AS_USER=" + asProgramUser(),
        };
        environment.insert(environment.end(), settings.begin(), settings.end());
        const auto display = desktop->environment();
        environment.insert(environment.end(), display.begin(), display.end());
        // The log holds this run's standard error only, not an earlier run's.
        testsupport::writeFile(log(), "");
        session.emplace(argv, environment, log());
        return gui::waitUntil(
            [&] { return gui::find(desktop->tree(pid(), user), "dialog").has_value(); });
    }

    // The command that starts the program as `programUser`; empty for the
    // session's own user.
    std::string asProgramUser() const {
        const passwd* account = ::getpwnam(programUser.c_str());
        if (programUser.empty() || account == nullptr) {
            return {};
        }
        return "setpriv --reuid=" + programUser + " --regid=" + std::to_string(account->pw_gid) +
               " --clear-groups --";
    }

    // The program, which runs in the sandbox below the session.
    pid_t pid() const {
        const std::string suffix = "/Uninstall";
        for (const pid_t process : testsupport::descendants(session->pid())) {
            const std::string program = testsupport::programOf(process);
            if (program.size() > suffix.size() &&
                program.compare(program.size() - suffix.size(), suffix.size(), suffix) == 0) {
                return process;
            }
        }
        return -1;
    }
    // The session's output: the program's standard output and error among it.
    std::string log() const { return std::string(GUI_SCREENSHOT_DIR) + "/" + testName() + ".log"; }

    // The program's windows once `complete` finds what it looks for in them and
    // they have settled: a window manager may still move a window that has
    // just shown, so a reading counts when the buttons are where the reading
    // before found them. Title bars that GTK draws itself are left out.
    std::optional<gui::Tree> settledTree(const std::function<bool(const gui::Tree&)>& complete,
                                         std::chrono::milliseconds timeout) const {
        std::optional<gui::Tree> found;
        std::vector<std::pair<int, int>> before;
        gui::waitUntil(
            [&] {
                const auto tree = withoutTitleBars(desktop->tree(pid(), user));
                std::vector<std::pair<int, int>> places;
                for (const auto& button : showingButtons(tree)) {
                    places.emplace_back(button.x, button.y);
                }
                const bool still = !places.empty() && places == before;
                before = places;
                if (still && complete(tree)) {
                    found = tree;
                }
                return found.has_value();
            },
            timeout);
        return found;
    }

    // The dialog's question and buttons, once the accessibility bus shows them.
    struct Dialog {
        gui::Accessible frame, prompt, ok, cancel;
    };
    std::optional<Dialog> dialog() const {
        const auto tree = settledTree(
            [](const gui::Tree& tree) {
                return gui::find(tree, "dialog") && gui::find(tree, "label") &&
                       showingButtons(tree).size() == 2;
            },
            20s);
        if (!tree) {
            return std::nullopt;
        }
        const auto buttons = showingButtons(*tree);
        return Dialog{*gui::find(*tree, "dialog"), *gui::find(*tree, "label"), buttons[0],
                      buttons[1]};
    }

    // The outcome message's text, title, role ("alert" when something is
    // left, else "dialog") and button, once it shows, as screen readers find
    // it: the one window that shows a text and one button. The run's progress
    // window, which shows when the run lasts, has no button and is never taken
    // for it. The outcome takes no answer in its first moment, which is waited
    // out.
    struct Message {
        std::string text, title, role;
        gui::Accessible button;
    };
    std::optional<Message> message(std::chrono::milliseconds timeout = 20s) const {
        const auto tree = settledTree(
            [](const gui::Tree& tree) { return !outcomeWindow(tree).empty(); }, timeout);
        if (!tree) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(kOutcomeFirstMoment);
        const auto window = outcomeWindow(*tree);
        return Message{gui::find(window, "label")->name, window.front().name, window.front().role,
                       showingButtons(window).front()};
    }

    // The number of windows of the program that show, dialogs and boxes alike.
    int showingWindows() const {
        int count = 0;
        for (const auto& object : desktop->tree(pid(), user)) {
            count += object.depth == 1 && object.showing ? 1 : 0;
        }
        return count;
    }

    // With the driver's id in the configuration, clicks OK in the dialog; the
    // message then shown, kept as a screenshot, or none when either window
    // did not appear.
    std::optional<Message> clickOkThenMessage() {
        writeConfiguration(driverPid());
        const auto shown = dialog();
        if (!shown) {
            ADD_FAILURE() << "no dialog";
            return std::nullopt;
        }
        desktop->click(shown->ok);
        auto told = message();
        if (told) {
            screenshot("message");
        }
        return told;
    }

    int driverPid() const {
        std::string text;
        gui::waitUntil(
            [&] { return !(text = testsupport::readFile(stage / "driver.pid")).empty(); }, 10s);
        return std::atoi(text.c_str());
    }

    // The driver runs in the sandbox, which ends with the program: whether it
    // still runs can be seen while the program does.
    bool driverRunning() const {
        pid_t driver = -1;
        for (const pid_t process : testsupport::descendants(session->pid())) {
            driver = testsupport::sandboxPid(process) == driverPid() ? process : driver;
        }
        const std::string stat = testsupport::readFile("/proc/" + std::to_string(driver) + "/stat");
        const auto state = stat.rfind(") ");
        return state != std::string::npos && stat[state + 2] != 'Z';
    }

    std::string driverReport() const { return testsupport::readFile(stage / "driver-report"); }

    void writeConfiguration(int pid) {
        testsupport::writeFile(stage / (kStagedInstallFolder + "/Config/config.xml"),
                               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Driver>\n  <Global>\n"
                               "    <Pid BoardSer=\"" +
                                   std::to_string(pid) + "\"/>\n  </Global>\n</Driver>\n");
    }

    std::vector<std::string> globalEntries() const {
        return testsupport::listFolder(stage / kGlobalAutostart);
    }
    std::vector<std::string> userEntries() const {
        return testsupport::listFolder(stage / kUserAutostart);
    }
    bool installFolderExists() const { return testsupport::exists(stage / kStagedInstallFolder); }
    bool preferencesExist() const { return testsupport::exists(stage / kPreferences); }

    std::string systemState() const { return testsupport::stageState(stage.path()); }

    std::string screenshot(const std::string& step) const {
        return desktop->screenshot(testName() + "-" + step);
    }

    // What the program wrote to its standard error (and to its standard
    // output, which holds nothing).
    std::string standardError() const { return testsupport::readFile(log()); }

    // Whether the program wrote these lines to its standard error.
    bool reported(const std::string& lines) const {
        return ("\n" + testsupport::readFile(log())).find("\n" + lines + "\n") != std::string::npos;
    }

    TempDir stage;
    std::optional<gui::Desktop> desktop;
    std::optional<gui::Process> session;
    std::string user;          // the session's, when not the test's
    std::string driverOptions; // for the stand-in driver, before start()
    // Before start(): whether the home is handed to the session's user, and
    // the desktop settings ("NAME=value") that the program starts with.
    bool homeBelongsToUser = true;
    std::vector<std::string> settings;
    std::string moreProcesses; // shell text the session runs first, before start()
    std::string programUser;   // before start(): the program's user in a root session
    // Before start(): shell text that starts the program in place of the
    // session, and lasts as long as it does.
    std::string launch;
};

// Under a window manager that draws frames, the whole frame is centred, and
// the window manager keeps the dialog above other windows.
template <gui::DesktopKind kind> class UninstallGuiOn : public UninstallGuiTest {
protected:
    gui::DesktopKind desktopKind() const override { return kind; }
};
using UninstallGuiWindowManagerTest = UninstallGuiOn<gui::DesktopKind::Metacity>;

// The index of the first utterance after `from` that holds `text`; none when
// none does.
inline std::optional<std::size_t> saidAfter(const std::vector<std::string>& said,
                                            const std::string& text, std::size_t from = 0) {
    for (std::size_t i = from; i < said.size(); ++i) {
        if (said[i].find(text) != std::string::npos) {
            return i;
        }
    }
    return std::nullopt;
}

// Whether `inner` lies within `outer`.
template <typename Box>
::testing::AssertionResult within(const Box& inner, const gui::Accessible& outer) {
    if (inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.right() &&
        inner.y + inner.height <= outer.bottom()) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << inner.x << "," << inner.y << " " << inner.width << "x" << inner.height
           << " is not within " << outer.role << " " << outer.x << "," << outer.y << " "
           << outer.width << "x" << outer.height;
}

// The object that holds `object` in the tree.
inline std::optional<gui::Accessible> holderOf(const gui::Tree& tree,
                                               const gui::Accessible& object) {
    std::optional<gui::Accessible> holder;
    for (const auto& candidate : tree) {
        if (candidate.depth == object.depth && candidate.role == object.role &&
            candidate.name == object.name) {
            return holder;
        }
        if (candidate.depth == object.depth - 1) {
            holder = candidate;
        }
    }
    return std::nullopt;
}

} // namespace guitest
