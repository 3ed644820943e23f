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

} // namespace
