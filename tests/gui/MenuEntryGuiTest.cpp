// The desktop menu's entry, as both packages build it, starts the dialog
// when the desktop's launcher (GLib's, through gio launch) starts it.

#include "tests/gui/UninstallGuiFixture.h"

#include <gtest/gtest.h>

namespace {

using namespace guitest;

TEST_F(UninstallGuiWindowManagerTest, TheMenuEntryStartsTheDialog) {
    const std::string entries = stage / "menu";
    const std::string icons = stage / "icons";
    ASSERT_EQ(testsupport::run({GUI_ENTRY_BUILDER, entries, icons}).status, 0);
    // GLib's launcher starts the program and ends; the session lasts as
    // long as the program does.
    launch = "gio launch '" + entries +
             "/zorvane-vyx-drivers-uninstall.desktop' && "
             "while pgrep -x Uninstall >/dev/null; do sleep 0.1; done";
    ASSERT_TRUE(start("de_DE.UTF-8"));
    const auto shown = dialog();
    ASSERT_TRUE(shown);
    screenshot("dialog");
    EXPECT_EQ(shown->prompt.name, kGerman.prompt);
    EXPECT_TRUE(shown->cancel.focused);
    desktop->click(shown->cancel);
    EXPECT_TRUE(session->waitForExit(10s));
    EXPECT_EQ(driverReport(), "");
}

} // namespace
