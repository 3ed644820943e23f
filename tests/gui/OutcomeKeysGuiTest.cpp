// The keyboard on the outcome: Tab, the access keys of the translated
// buttons, and keys that were meant for the window before it.

#include "tests/gui/UninstallGuiFixture.h"

#include <gtest/gtest.h>

namespace {

using namespace guitest;

// The object that has the keyboard focus; none when nothing has it.
std::optional<gui::Accessible> focusedObject(const gui::Tree& tree) {
    for (const auto& object : tree) {
        if (object.focused && object.showing) {
            return object;
        }
    }
    return std::nullopt;
}

// When the whole outcome fits, its text takes no focus: Tab leaves the focus
// on OK, the one thing there to answer, and never on an object that shows
// nothing and has no name.
TEST_F(UninstallGuiWindowManagerTest, TabKeepsTheFocusOnOkWhenTheOutcomeFits) {
    ASSERT_TRUE(start("zh_CN.UTF-8"));
    const auto told = clickOkThenMessage();
    ASSERT_TRUE(told);
    EXPECT_TRUE(told->button.focused);
    for (int press = 0; press < 3; ++press) {
        desktop->key(pid(), "Tab");
        const auto focused = focusedObject(desktop->tree(pid()));
        ASSERT_TRUE(focused) << "after " << press + 1 << " Tab";
        EXPECT_EQ(focused->role, "push button") << focused->name;
        EXPECT_EQ(focused->name, told->button.name);
    }
    screenshot("after-tab");
    desktop->key(pid(), "Return");
    EXPECT_EQ(session->waitForExit(10s), 0);
}

// Alt+F4, the window manager's close key, pressed again and again while the
// run ends, as a user does who wants the progress window gone: the outcome,
// which takes the focus in the middle of that, is not closed unseen. It
// shows, and answers once its first moment is over.
TEST_F(UninstallGuiWindowManagerTest, KeysMeantForTheProgressWindowDoNotDismissTheOutcome) {
    driverOptions = "--quit-delay 2";
    ASSERT_TRUE(start("en_US.UTF-8"));
    writeConfiguration(driverPid());
    const auto shown = dialog();
    ASSERT_TRUE(shown);
    desktop->click(shown->ok);
    ASSERT_TRUE(gui::waitUntil(
        [&] { return gui::find(desktop->tree(pid()), "progress bar").has_value(); }, 10s));

    // Until a little after the outcome is told on standard error, which is
    // just before its window shows, and well within its first moment.
    const auto end = std::chrono::steady_clock::now() + 30s;
    std::optional<std::chrono::steady_clock::time_point> told;
    int presses = 0;
    while (std::chrono::steady_clock::now() < end &&
           (!told || std::chrono::steady_clock::now() - *told < 300ms)) {
        desktop->keyToFocus("alt+F4");
        ++presses;
        if (!told && reported("Zorvane Vyx Drivers V7.0 has been uninstalled.")) {
            told = std::chrono::steady_clock::now();
        }
    }
    ASSERT_TRUE(told) << presses << " presses";
    const auto outcome = message();
    ASSERT_TRUE(outcome) << "the outcome went unseen after " << presses << " presses";
    screenshot("message");
    EXPECT_EQ(session->waitForExit(0ms), std::nullopt);
    desktop->key(pid(), "alt+F4");
    EXPECT_EQ(session->waitForExit(10s), 0);
}

} // namespace
