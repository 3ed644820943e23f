#include "LoginItems.h"
#include "SharedFileListFolder.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

namespace {

using testsupport::TempDir;

using testsupport::kBundle;

std::string entryFor(const std::string& program) {
    return testsupport::desktopEntry("X", program);
}

std::vector<std::string> resolvedPaths(const LSSharedFileListItem& item) {
    std::vector<FileURL> urls;
    EXPECT_EQ(LSSharedFileListItemResolve(item, 0, &urls), noErr);
    std::vector<std::string> paths;
    for (const auto& url : urls) {
        paths.push_back(url.path());
    }
    return paths;
}

// A throw-away all-users list, changed under an authorization that holds the
// login-item right (the tests run as root) unless told otherwise.
class LoginItemsTest : public ::testing::Test {
protected:
    void SetUp() override {
        AuthorizationCreate(&m_authorization);
        list = LSSharedFileListCreateWithFolder(kLSSharedFileListGlobalLoginItems, folder.path());
    }
    void TearDown() override { AuthorizationFree(m_authorization); }

    void grantRight() {
        ASSERT_EQ(AuthorizationCopyRights(m_authorization, "system.global-login-items.",
                                          kAuthorizationFlagInteractionAllowed |
                                              kAuthorizationFlagExtendRights),
                  noErr);
        LSSharedFileListSetAuthorization(list, m_authorization);
    }

    void addEntry(const std::string& name, const std::string& body) {
        testsupport::writeFile(folder / name, body);
        bodies[name] = body;
    }

    // Every entry still there, with the text it had.
    std::map<std::string, std::string> contents() const {
        std::map<std::string, std::string> result;
        for (const auto& name : testsupport::listFolder(folder.path())) {
            result[name] = testsupport::readFile(folder / name);
        }
        return result;
    }

    TempDir folder;
    LSSharedFileListRef list;
    std::map<std::string, std::string> bodies;
    LoginItems items;

private:
    AuthorizationRef m_authorization = nullptr;
};

TEST_F(LoginItemsTest, EmptyListHasNoItemAndRemovalChangesNothing) {
    grantRight();
    EXPECT_FALSE(items.loginItemExistsWithLoginItemReference(list, kBundle));
    items.disableLoginItemWithLoginItemsReference(list, kBundle);
    EXPECT_TRUE(testsupport::listFolder(folder.path()).empty());
}

TEST_F(LoginItemsTest, MatchingIsALiteralPrefixOfTheResolvedTarget) {
    struct Case {
        const char* program;
        bool belongs;
    } cases[] = {
        {"/Applications/Zorvane Vyx Drivers/Corvantile.app/AppRun", true},
        {"/Applications/Zorvane Vyx Drivers/Corvantile.app/Contents/MacOS/driver", true},
        {"/Applications/Zorvane Vyx Drivers/Corvantile.app2/tool", true},
        {"/Applications/Zorvane Vyx Drivers/Other.app/AppRun", false},
        {"/applications/zorvane vyx drivers/corvantile.app/AppRun", false},
        {"/usr/bin/Corvantile.app", false},
    };
    for (const auto& c : cases) {
        TempDir one;
        auto single =
            LSSharedFileListCreateWithFolder(kLSSharedFileListGlobalLoginItems, one.path());
        testsupport::writeFile(one / "item.desktop", entryFor(c.program));
        EXPECT_EQ(items.loginItemExistsWithLoginItemReference(single, kBundle), c.belongs)
            << c.program;
    }
}

TEST_F(LoginItemsTest, RemovalTakesEveryMatchingItemAndLeavesTheRestAsTheyWere) {
    grantRight();
    addEntry("a-driver.desktop", entryFor(kBundle + "/AppRun"));
    addEntry("b-other.desktop", entryFor("/usr/bin/other"));
    addEntry("c-driver-again.desktop", entryFor(kBundle + "/Contents/run"));
    addEntry("d-broken.desktop", "[Desktop Entry]\nExec=\"" + kBundle + "/AppRun\n");
    addEntry("notes.txt", entryFor(kBundle + "/AppRun"));
    // Size bounds no recognition: GLib starts a driver's entry of any size.
    const std::string huge = "# " + std::string(2 * 1024 * 1024, 'x') + "\n";
    addEntry("e-huge-driver.desktop", entryFor(kBundle + "/AppRun") + huge);
    addEntry("f-huge-other.desktop", entryFor("/usr/bin/other") + huge);
    ASSERT_TRUE(items.loginItemExistsWithLoginItemReference(list, kBundle));

    items.disableLoginItemWithLoginItemsReference(list, kBundle);

    bodies.erase("a-driver.desktop");
    bodies.erase("c-driver-again.desktop");
    bodies.erase("e-huge-driver.desktop");
    EXPECT_EQ(contents(), bodies);
    EXPECT_FALSE(items.loginItemExistsWithLoginItemReference(list, kBundle));
}

// The names that the login-item helper refuses to remove are no items for
// root either, so that both routes agree on what the list holds.
TEST_F(LoginItemsTest, OnlyPlainEntryNamesAreItems) {
    grantRight();
    addEntry("a..b.desktop", entryFor(kBundle + "/AppRun"));
    addEntry("..desktop", entryFor(kBundle + "/AppRun"));
    addEntry(".desktop", entryFor(kBundle + "/AppRun"));
    addEntry("a.desktop~", entryFor(kBundle + "/AppRun"));
    EXPECT_FALSE(items.loginItemExistsWithLoginItemReference(list, kBundle));

    items.disableLoginItemWithLoginItemsReference(list, kBundle);

    EXPECT_EQ(contents(), bodies);
}

TEST(LoginItemEntryNames, TheRuleOfBothRoutes) {
    const std::string longest = std::string(255 - 8, 'n') + ".desktop";
    EXPECT_TRUE(LSSharedFileListIsEntryName("x.desktop"));
    EXPECT_TRUE(LSSharedFileListIsEntryName(longest));
    for (const std::string& name :
         {std::string(".desktop"), std::string("x.desktop.bak"), std::string("a/x.desktop"),
          std::string("a..b.desktop"), std::string("../x.desktop"), "n" + longest}) {
        EXPECT_FALSE(LSSharedFileListIsEntryName(name)) << name;
    }
}

TEST_F(LoginItemsTest, AddingAppendsAValidEntryEachTime) {
    grantRight();
    addEntry("Corvantile.desktop", entryFor("/usr/bin/unrelated"));
    items.enableLoginItemWithLoginItemsReference(list, kBundle);
    items.enableLoginItemWithLoginItemsReference(list, kBundle);

    const auto names = testsupport::listFolder(folder.path());
    ASSERT_EQ(names, (std::vector<std::string>{"Corvantile-2.desktop", "Corvantile-3.desktop",
                                               "Corvantile.desktop"}));
    EXPECT_EQ(testsupport::readFile(folder / "Corvantile.desktop"), bodies["Corvantile.desktop"]);
    for (const char* added : {"Corvantile-2.desktop", "Corvantile-3.desktop"}) {
        EXPECT_EQ(resolvedPaths({folder.path(), added}), std::vector<std::string>{kBundle});
        const std::string validate = "desktop-file-validate '" + (folder / added) + "'";
        EXPECT_EQ(std::system(validate.c_str()), 0) << testsupport::readFile(folder / added);
    }
}

TEST_F(LoginItemsTest, ProgramFilesAndOddPathsRoundTrip) {
    grantRight();
    const std::string targets[] = {"/usr/local/bin/driver", "/opt/a \"b\" $c `d` 100% e\\f/x.app"};
    for (const auto& target : targets) {
        const auto item = LSSharedFileListInsertItemURL(list, kLSSharedFileListItemLast,
                                                        FileURL::fileURLWithPath(target));
        ASSERT_TRUE(item) << target;
        EXPECT_EQ(resolvedPaths(*item), std::vector<std::string>{target});
    }
}

TEST_F(LoginItemsTest, WithoutTheRightNothingChanges) {
    LSSharedFileListSetAuthorization(list, nullptr);
    addEntry("driver.desktop", entryFor(kBundle + "/AppRun"));

    items.enableLoginItemWithLoginItemsReference(list, kBundle);
    items.disableLoginItemWithLoginItemsReference(list, kBundle);

    EXPECT_EQ(contents(), bodies);
}

TEST(LoginItemFolders, PerUserListFollowsXdgConfigHome) {
    struct Case {
        const char* configHome;
        const char* expected;
    } cases[] = {
        {"/tmp/config", "/tmp/config/autostart"},
        {nullptr, "/home/someone/.config/autostart"},
        {"relative/ignored", "/home/someone/.config/autostart"},
    };
    const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    ::setenv("HOME", "/home/someone", 1);
    for (const auto& c : cases) {
        c.configHome ? ::setenv("XDG_CONFIG_HOME", c.configHome, 1) : ::unsetenv("XDG_CONFIG_HOME");
        EXPECT_EQ(LSSharedFileListFolder(kLSSharedFileListSessionLoginItems), c.expected);
    }
    ::unsetenv("XDG_CONFIG_HOME");
    ::setenv("HOME", savedHome.c_str(), 1);
    EXPECT_EQ(LSSharedFileListFolder(kLSSharedFileListGlobalLoginItems), "/etc/xdg/autostart");
}

} // namespace
