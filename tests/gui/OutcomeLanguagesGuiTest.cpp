// The windows in languages that stretch them: right-to-left ones, whose
// layout is mirrored while the outcome keeps its order, and Japanese, whose
// characters are twice as wide as Latin ones and whose lines mix fonts of
// two heights.

#include "tests/gui/UninstallGuiFixture.h"

#include <gtest/gtest.h>

namespace {

using namespace guitest;

// The outcome of a user without administrator rights, as the catalogue of a
// right-to-left language says it.
struct RightToLeftCase {
    const char* name;
    const char* language;
    const Texts* texts;
    std::string outcome;
};

void PrintTo(const RightToLeftCase& row, std::ostream* out) {
    *out << row.name;
}

std::string unprivilegedOutcome(const std::string& header, const std::string& allUsersItem,
                                const std::string& installFolder, const std::string& noRights) {
    // The path keeps its own order, isolated from the text around it.
    return header + "\n\u2022 " + allUsersItem + "\n  " + noRights + "\n\u2022 " + installFolder +
           " \u2066/Applications/Zorvane Vyx Drivers\u2069\n  " + noRights;
}

class RightToLeftGuiTest : public UninstallGuiWindowManagerTest,
                           public ::testing::WithParamInterface<RightToLeftCase> {};

// The question's buttons and the outcome's sign and button trade sides; the
// text runs from the right, in the order it has in every language.
TEST_P(RightToLeftGuiTest, MirrorsTheWindowsAndKeepsTheOutcomesOrder) {
    const auto& row = GetParam();
    ASSERT_TRUE(start(row.language, "nobody"));
    writeConfiguration(driverPid());
    const auto shown = dialog();
    ASSERT_TRUE(shown);
    screenshot("dialog");
    EXPECT_EQ(shown->prompt.name, row.texts->prompt);
    EXPECT_EQ(shown->ok.name, row.texts->ok);
    EXPECT_GT(shown->ok.x, shown->cancel.right()); // OK, the first button, on the right
    EXPECT_TRUE(desktop->press(pid(), "push button", shown->ok.name, user));

    const auto told = message();
    ASSERT_TRUE(told);
    screenshot("message");
    EXPECT_EQ(told->text, row.outcome);
    const auto window = outcomeWindow(desktop->treeWithLines(pid(), user));
    const auto text = gui::find(window, "label");
    const auto sign = gui::find(window, "icon");
    ASSERT_TRUE(text && sign && !window.empty());
    EXPECT_GE(sign->x, text->right());
    EXPECT_LT(told->button.right(), text->right());
    EXPECT_LT(told->button.x - window.front().x, window.front().right() - told->button.right());
    // The first line starts at the right.
    ASSERT_FALSE(text->lines.empty());
    EXPECT_GE(text->lines.front().x + text->lines.front().width, text->right() - 2);
    desktop->key(pid(), "Return");
    EXPECT_EQ(session->waitForExit(10s), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Languages, RightToLeftGuiTest,
    ::testing::Values(
        RightToLeftCase{"Arabic", "ar_EG.UTF-8", &kArabic,
                        unprivilegedOutcome(
                            "تعذّر إلغاء تثبيت Zorvane Vyx Drivers V7.0 بالكامل. لا يزال موجودًا:",
                            "عنصر تسجيل الدخول لجميع المستخدمين", "مجلد التثبيت",
                            "لا توجد صلاحيات المدير: امنحها عند السؤال، أو شغّل Uninstall بصفتك "
                            "مديرًا.")},
        RightToLeftCase{"Hebrew", "he_IL.UTF-8", &kHebrew,
                        unprivilegedOutcome(
                            "לא ניתן היה להסיר את Zorvane Vyx Drivers V7.0 לגמרי. עדיין קיימים:",
                            "פריט הכניסה של כל המשתמשים", "תיקיית ההתקנה",
                            "אין הרשאות מנהל מערכת: יש לאשר כשמתבקשים, או להפעיל את Uninstall "
                            "כמנהל מערכת.")}),
    [](const auto& info) { return std::string(info.param.name); });

// The short Japanese outcome takes one line where the screen has room: its
// width counts its own characters, not Latin ones.
TEST_F(UninstallGuiTest, TheShortJapaneseOutcomeTakesOneLine) {
    ASSERT_TRUE(start("ja_JP.UTF-8"));
    const auto told = clickOkThenMessage();
    ASSERT_TRUE(told);
    EXPECT_EQ(told->text, "Zorvane Vyx Drivers V7.0 のアンインストールが完了しました。");
    const auto text = gui::find(outcomeWindow(desktop->treeWithLines(pid())), "label");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->lines.size(), 1u);
    desktop->key(pid(), "Return");
    EXPECT_EQ(session->waitForExit(10s), 0);
}

class SmallScreenGuiTest : public UninstallGuiTest {
protected:
    std::pair<int, int> screenSize() const override { return {800, 600}; }
};

// The longest Japanese outcome at twice the scale on a small screen scrolls,
// and its area shows whole lines only, those of Latin letters alone too.
TEST_F(SmallScreenGuiTest, TheScrollingJapaneseOutcomeShowsWholeLines) {
    driverOptions = "--ignore-interrupt";
    homeBelongsToUser = false;
    settings = {"GDK_SCALE=2"};
    ASSERT_TRUE(start("ja_JP.UTF-8", "nobody"));
    writeConfiguration(driverPid());
    const auto shown = dialog();
    ASSERT_TRUE(shown);
    // At twice the scale the objects' places are the window's pixels, not
    // the screen's: OK is pressed through its action.
    ASSERT_TRUE(desktop->press(pid(), "push button", shown->ok.name, user));
    const auto told = message(30s);
    ASSERT_TRUE(told);
    screenshot("message");
    const auto tree = outcomeWindow(desktop->treeWithLines(pid(), user));
    const auto text = gui::find(tree, "label");
    ASSERT_TRUE(text);
    const auto area = holderOf(tree, *text);
    ASSERT_TRUE(area);
    ASSERT_TRUE(gui::find(tree, "scroll bar")) << "the outcome fits: nothing to check";
    int whole = 0;
    for (const auto& line : text->lines) {
        const bool above = line.y + line.height <= area->bottom();
        const bool below = line.y >= area->bottom();
        EXPECT_TRUE(above || below) << "a line from " << line.y << " to " << line.y + line.height
                                    << " is cut at " << area->bottom();
        whole += above ? 1 : 0;
    }
    EXPECT_GT(whole, 1);
    desktop->key(pid(), "Return");
    EXPECT_EQ(session->waitForExit(10s), 1);
}

} // namespace
