/*
 * Checks how login items are recognised, added and removed, using throw-away folders of .desktop
 * files opened as shared file lists. The fixture's tests write entries straight to disk with
 * addEntry, act on them through LoginItems or the list's own functions, and mostly compare
 * contents(), read back from disk, with bodies, the expected state. A list may be changed only
 * after grantRight() has attached the authorization, while looking needs no right. The tests after
 * the fixture's cover the choice of the per-user folder under a changed environment and a folder
 * swapped in the middle of a removal.
 */
#include "loginitems/LoginItems.h"
#include "autostart/AutostartFolder.h"
#include "loginitems/SharedFileList.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <optional>

namespace {

using testsupport::TempDir;

using testsupport::kBundle;

// The name is the same X for every entry, so a test that expects a match or none can owe it only
// to the program or to the file's name.
std::string entryFor(const std::string& program) {
    return testsupport::desktopEntry("X", program);
}

// A failed resolve is recorded without stopping, so the caller's comparison still runs and shows
// which paths did come back.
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
    // The authorization is created but not yet attached to the list: a test that changes the list
    // must call grantRight() first.
    void SetUp() override {
        AuthorizationCreate(&m_authorization);
        list = openLoginItemList(kLSSharedFileListGlobalLoginItems, folder.path());
    }
    void TearDown() override { AuthorizationFree(m_authorization); }

    void grantRight() {
        // ASSERT_EQ leaves only this function, not the test that called it. When the right is
        // refused, the list stays without an authorization and the test's later checks fail as
        // well.
        ASSERT_EQ(AuthorizationCopyRights(m_authorization, "system.global-login-items.",
                                          kAuthorizationFlagInteractionAllowed |
                                              kAuthorizationFlagExtendRights),
                  noErr);
        LSSharedFileListSetAuthorization(list, m_authorization);
    }

    // Writes past the list, so it needs no right and can place files that the list does not count
    // as items. The same name given twice replaces both the file and its expected text.
    void addEntry(const std::string& name, const std::string& body) {
        testsupport::writeFile(folder / name, body);
        bodies[name] = body;
    }

    // The list's item for the entry file `name`.
    LSSharedFileListItem itemNamed(const std::string& name) const {
        // Takes a new snapshot at each call, so an item added a moment ago is found.
        for (auto& item : LSSharedFileListCopySnapshot(list)) {
            if (item.fileName == name) {
                return item;
            }
        }
        // GoogleTest's fatal assertions need a function returning void, so this records the
        // failure and hands back an empty item.
        ADD_FAILURE() << "no item " << name;
        return {};
    }

    // Every entry still there, with the text it had.
    std::map<std::string, std::string> contents() const {
        std::map<std::string, std::string> result;
        // Reads the folder rather than the list's snapshot, so that files which are no items, such
        // as notes.txt, are compared too.
        for (const auto& name : testsupport::listFolder(folder.path())) {
            result[name] = testsupport::readFile(folder / name);
        }
        return result;
    }

    TempDir folder;
    LSSharedFileListRef list;
    // What the folder should hold, by file name. A test erases from it the entries that a removal
    // is expected to take, then compares it with contents().
    std::map<std::string, std::string> bodies;
    LoginItems items;

private:
    AuthorizationRef m_authorization = nullptr;
};

TEST_F(LoginItemsTest, EmptyListHasNoItemAndRemovalChangesNothing) {
    // With the right granted, an unchanged folder cannot be explained by a refusal.
    grantRight();
    EXPECT_FALSE(items.loginItemExistsWithLoginItemReference(list, kBundle));
    items.disableLoginItemWithLoginItemsReference(list, kBundle);
    EXPECT_TRUE(testsupport::listFolder(folder.path()).empty());
}

TEST_F(LoginItemsTest, MatchingTakesTheBundleAndWhatIsBelowItOnly) {
    // The near misses rule out simpler comparisons: "Corvantile.app2/tool" begins with the
    // bundle's path but has no slash after ".app", the lower-case row differs only in case, and
    // "/usr/bin/Corvantile.app" shares only the last component.
    struct Case {
        const char* program;
        bool belongs;
    } cases[] = {
        {"/Applications/Zorvane Vyx Drivers/Corvantile.app/AppRun", true},
        {"/Applications/Zorvane Vyx Drivers/Corvantile.app/Contents/MacOS/driver", true},
        {"/Applications/Zorvane Vyx Drivers/Corvantile.app2/tool", false},
        {"/Applications/Zorvane Vyx Drivers/Corvantile.app.old/AppRun", false},
        {"/Applications/Zorvane Vyx Drivers/Corvantile.appendix", false},
        {"/Applications/Zorvane Vyx Drivers/Corvantile.app", true},
        {"/Applications/Zorvane Vyx Drivers/Other.app/AppRun", false},
        {"/applications/zorvane vyx drivers/corvantile.app/AppRun", false},
        {"/usr/bin/Corvantile.app", false},
    };
    for (const auto& c : cases) {
        // Each case has a folder and list of its own, so a single entry decides the answer and an
        // earlier match cannot carry over.
        TempDir one;
        auto single = openLoginItemList(kLSSharedFileListGlobalLoginItems, one.path());
        testsupport::writeFile(one / "item.desktop", entryFor(c.program));
        EXPECT_EQ(items.loginItemExistsWithLoginItemReference(single, kBundle), c.belongs)
            << c.program;
    }
}

// A word that reaches the bundle's files or folders by another path is
// judged by what it leads to: links outside the bundle, into folders deep
// inside it, count; a link beside it does not.
TEST_F(LoginItemsTest, ANamedPathCountsByTheFileOrFolderItLeadsTo) {
    TempDir place;
    const std::string bundle = place / "Corvantile.app";
    const std::string deep = bundle + "/Contents/Resources/deep";
    testsupport::makeFolders(deep);
    testsupport::makeFolders(place / "beside");
    // The hard link needs an existing file, since folders cannot be hard-linked, and one on the
    // same file system, which holds because everything lies below place.
    testsupport::writeFile(deep + "/data", "x");
    testsupport::makeFolders(place / "links");
    struct Case {
        const char* name;
        std::function<int(const std::string& at)> make; // makes the path at `at`
        bool belongs;
    } cases[] = {
        {"LinkToADeepFolder", [&](auto& at) { return ::symlink(deep.c_str(), at.c_str()); }, true},
        {"LinkToTheBundle", [&](auto& at) { return ::symlink(bundle.c_str(), at.c_str()); }, true},
        {"HardLinkToADeepFile",
         [&](auto& at) { return ::link((deep + "/data").c_str(), at.c_str()); }, true},
        {"LinkBesideTheBundle",
         [&](auto& at) { return ::symlink((place / "beside").c_str(), at.c_str()); }, false},
    };
    for (const auto& c : cases) {
        // The path always lies in links, outside the bundle, so its text alone would answer false
        // for each row. Symbolic links can be followed to their target; a hard link has none, and
        // only the identity of the file it shares with the bundle gives it away.
        const std::string at = place / ("links/" + std::string(c.name));
        ASSERT_EQ(c.make(at), 0) << c.name;
        TempDir one;
        auto single = openLoginItemList(kLSSharedFileListGlobalLoginItems, one.path());
        // The program here is /usr/bin/env and the path is its argument, so a match shows that
        // words after the first are judged too.
        testsupport::writeFile(one / "item.desktop",
                               "[Desktop Entry]\nType=Application\nName=X\nExec=/usr/bin/env " +
                                   at + "\n");
        EXPECT_EQ(items.loginItemExistsWithLoginItemReference(single, bundle), c.belongs) << c.name;
    }
}

TEST_F(LoginItemsTest, RemovalTakesEveryMatchingItemAndLeavesTheRestAsTheyWere) {
    grantRight();
    addEntry("a-driver.desktop", entryFor(kBundle + "/AppRun"));
    addEntry("b-other.desktop", entryFor("/usr/bin/other"));
    addEntry("c-driver-again.desktop", entryFor(kBundle + "/Contents/run"));
    // The quote opened after Exec= is never closed, so the line is no valid command. Although it
    // names the bundle, the entry must not count and must survive the removal.
    addEntry("d-broken.desktop", "[Desktop Entry]\nExec=\"" + kBundle + "/AppRun\n");
    // The text would match, but the name does not end in .desktop, so this file must stay.
    addEntry("notes.txt", entryFor(kBundle + "/AppRun"));
    // Size bounds no recognition: GLib starts a driver's entry of any size.
    const std::string huge = "# " + std::string(2 * 1024 * 1024, 'x') + "\n";
    addEntry("e-huge-driver.desktop", entryFor(kBundle + "/AppRun") + huge);
    addEntry("f-huge-other.desktop", entryFor("/usr/bin/other") + huge);
    ASSERT_TRUE(items.loginItemExistsWithLoginItemReference(list, kBundle));

    items.disableLoginItemWithLoginItemsReference(list, kBundle);

    // Of the seven files written, these three go and four stay: b-other, d-broken, notes.txt and
    // f-huge-other.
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
    // All four bodies name the driver, so the file name alone keeps these from being items: three
    // begin with a dot and the last has a tilde after the extension.
    addEntry("..desktop", entryFor(kBundle + "/AppRun"));
    addEntry(".desktop", entryFor(kBundle + "/AppRun"));
    addEntry(".hidden.desktop", entryFor(kBundle + "/AppRun"));
    addEntry("a.desktop~", entryFor(kBundle + "/AppRun"));
    EXPECT_FALSE(items.loginItemExistsWithLoginItemReference(list, kBundle));

    items.disableLoginItemWithLoginItemsReference(list, kBundle);

    EXPECT_EQ(contents(), bodies);
}

TEST(LoginItemEntryNames, TheRuleOfBothRoutes) {
    // 247 letters and the 8 characters of ".desktop" make 255, the longest file name Linux file
    // systems commonly allow. The refused list puts one more "n" in front, making 256.
    const std::string longest = std::string(255 - 8, 'n') + ".desktop";
    // The extension counts in any mix of case, and dots inside the name do no harm.
    for (const std::string& name : {std::string("x.desktop"), std::string("a..b.desktop"),
                                    std::string("x.DESKTOP"), std::string("#x.Desktop"), longest}) {
        EXPECT_TRUE(autostart::isEntryName(name)) << name;
    }
    // The name with a NUL gives its length, 10 (x, NUL and 8 more), because a string built from
    // the literal alone would end at the NUL and test just "x".
    for (const std::string& name :
         {std::string(".desktop"), std::string("x.desktop.bak"), std::string("a/x.desktop"),
          std::string(".hidden.desktop"), std::string("../x.desktop"), std::string("..desktop"),
          std::string("x\0.desktop", 10), "n" + longest}) {
        EXPECT_FALSE(autostart::isEntryName(name)) << name;
    }
}

TEST_F(LoginItemsTest, AddingWritesOneValidEntryAndNeverASecond) {
    grantRight();
    // An unrelated entry already holds the name that the bundle would get, which forces the new
    // entry to Corvantile-2.desktop. The second enable call must then find the bundle listed and
    // write nothing.
    addEntry("Corvantile.desktop", entryFor("/usr/bin/unrelated"));
    items.enableLoginItemWithLoginItemsReference(list, kBundle);
    items.enableLoginItemWithLoginItemsReference(list, kBundle);

    const auto names = testsupport::listFolder(folder.path());
    ASSERT_EQ(names, (std::vector<std::string>{"Corvantile-2.desktop", "Corvantile.desktop"}));
    EXPECT_EQ(testsupport::readFile(folder / "Corvantile.desktop"), bodies["Corvantile.desktop"]);
    const std::string added = "Corvantile-2.desktop";
    EXPECT_EQ(resolvedPaths(itemNamed(added)), std::vector<std::string>{kBundle});
    const std::string validate = "desktop-file-validate '" + (folder / added) + "'";
    // std::system gives 0 only when the shell ran the validator and it exited with 0, so a machine
    // without desktop-file-validate fails here too.
    EXPECT_EQ(std::system(validate.c_str()), 0) << testsupport::readFile(folder / added);
}

TEST_F(LoginItemsTest, ProgramFilesAndOddPathsRoundTrip) {
    grantRight();
    // The second path gathers characters with a meaning in an Exec line: spaces, double quotes, a
    // dollar sign and backquotes need quoting or escaping, and a percent sign starts a field code.
    // Reading back the same path shows that writing and parsing undo each other.
    const std::string targets[] = {"/usr/local/bin/driver", "/opt/a \"b\" $c `d` 100% e/x.app"};
    for (const auto& target : targets) {
        const auto item = LSSharedFileListInsertItemURL(list, kLSSharedFileListItemLast,
                                                        FileURL::fileURLWithPath(target));
        ASSERT_TRUE(item) << target;
        EXPECT_EQ(resolvedPaths(*item), std::vector<std::string>{target});
    }
}

TEST_F(LoginItemsTest, WithoutTheRightNothingChanges) {
    LSSharedFileListSetAuthorization(list, nullptr);
    // A matching entry gives the removal something to take, so finding it unchanged means
    // something.
    addEntry("driver.desktop", entryFor(kBundle + "/AppRun"));

    items.enableLoginItemWithLoginItemsReference(list, kBundle);
    items.disableLoginItemWithLoginItemsReference(list, kBundle);

    EXPECT_EQ(contents(), bodies);
}

// Sets HOME and XDG_CONFIG_HOME (none when null) for one test, and puts them back.
class ConfigEnvironment {
public:
    // The old values are copied before anything is set, because setenv may invalidate what getenv
    // returned. An empty optional records a variable that was not set, which differs from one set
    // to an empty string.
    ConfigEnvironment(const std::string& home, const char* configHome) {
        for (const char* name : {"HOME", "XDG_CONFIG_HOME"}) {
            const char* value = std::getenv(name);
            m_saved.emplace_back(name, value != nullptr ? std::optional<std::string>(value)
                                                        : std::nullopt);
        }
        ::setenv("HOME", home.c_str(), 1);
        configHome ? ::setenv("XDG_CONFIG_HOME", configHome, 1) : ::unsetenv("XDG_CONFIG_HOME");
    }
    // Runs even when an assertion leaves the test early. The environment belongs to the whole
    // process, so a value left behind would reach the tests that follow.
    ~ConfigEnvironment() {
        for (const auto& [name, value] : m_saved) {
            value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

// XDG_CONFIG_HOME names the user's configuration folder only when it is an
// absolute path to a folder of the home folder's owner: the run acts for that
// user alone (as root, with that user's identity). Standard error says why
// it is not taken, except where it names the usual folder, not made yet.
struct ConfigCase {
    const char* what;
    const char* configHome; // below the test's folder; null: not set
    // Given to the folder "config" in every case, including those whose configHome names another
    // path.
    uid_t configOwner;
    bool taken;
    const char* why; // said on standard error after the folder's name; empty: nothing
};

// GoogleTest finds this by the argument's namespace and prints the case's name with a failure
// instead of the struct's raw bytes.
void PrintTo(const ConfigCase& c, std::ostream* out) {
    *out << c.what;
}

class PerUserFolderTest : public ::testing::TestWithParam<ConfigCase> {};

TEST_P(PerUserFolderTest, XdgConfigHomeCountsOnlyForTheHomesOwner) {
    const auto& c = GetParam();
    TempDir root;
    testsupport::makeFolders(root / "home");
    testsupport::makeFolders(root / "config");
    // The home folder was made by this process, which runs as root, so owner 0 is the home's owner
    // and 12345 is somebody else. Giving a folder away needs root.
    ASSERT_EQ(::chown((root / "config").c_str(), c.configOwner, 0), 0);
    // An absolute value is moved below the test's folder: "/config" becomes the root's path
    // followed by "/config". Both an unset and a relative value leave this empty, and the next
    // statement tells them apart, unsetting the variable for the first and passing the second on
    // as it stands.
    const std::string configHome =
        c.configHome == nullptr || c.configHome[0] != '/' ? "" : root.path() + c.configHome;
    const ConfigEnvironment environment(root / "home", c.configHome == nullptr ? nullptr
                                                       : configHome.empty()    ? c.configHome
                                                                            : configHome.c_str());

    ::testing::internal::CaptureStderr();
    EXPECT_EQ(loginItemFolder(kLSSharedFileListSessionLoginItems),
              c.taken ? configHome + "/autostart" : root / "home/.config/autostart");
    const std::string said = ::testing::internal::GetCapturedStderr();
    // The whole output is compared, so a stray line fails as well. For "Missing" it must be
    // "XDG_CONFIG_HOME", the full path ending in /missing, " does not exist", and then the folder
    // used instead.
    EXPECT_EQ(said, *c.why == '\0' ? ""
                                   : "XDG_CONFIG_HOME " + configHome + c.why +
                                         "; the login items are those in " +
                                         (root / "home/.config/autostart") + "\n");
}

// The first two rows differ only in the owner, so ownership alone decides between them. For the
// usual folder, taken or not gives the same path, and what the row really checks is the silence on
// standard error.
const ConfigCase kConfigCases[] = {
    {"OfTheHomesOwner", "/config", 0, true, ""},
    {"OfAnotherUser", "/config", 12345, false, " is not a folder of the home folder's owner"},
    {"Missing", "/missing", 0, false, " does not exist"},
    {"TheUsualFolderNotMadeYet", "/home/.config", 0, false, ""},
    {"NotSet", nullptr, 0, false, ""},
    {"Relative", "relative/ignored", 0, false, ""},
};

// GoogleTest accepts only letters, digits and underscores in these names, and they must be unique,
// which binds the what field of each row.
INSTANTIATE_TEST_SUITE_P(Folders, PerUserFolderTest, ::testing::ValuesIn(kConfigCases),
                         [](const auto& info) { return std::string(info.param.what); });

TEST(LoginItemFolders, TheAllUsersListIsTheSystemsAutostartFolder) {
    EXPECT_EQ(loginItemFolder(kLSSharedFileListGlobalLoginItems), "/etc/xdg/autostart");
}

// A list reads the names of its items and removes them through the one
// descriptor of its folder that it took when first read: a folder swapped for
// a link between the reading and the removal, as a user racing a root run
// would swap it, does not redirect the removal.
TEST(LoginItemFolders, ARemovalStaysInTheFolderThatWasRead) {
    TempDir root;
    const std::string folder = root / "autostart";
    testsupport::writeFile(folder + "/driver.desktop", entryFor(kBundle + "/AppRun"));
    // The file has the same name as the entry, so a removal that went by path would delete this
    // one after the swap.
    testsupport::writeFile(root / "victims/driver.desktop", "important");
    const auto list = openLoginItemList(kLSSharedFileListSessionLoginItems, folder);
    // This first read is where the list takes its descriptor, so it must come before the rename.
    const auto items = LSSharedFileListCopySnapshot(list);
    ASSERT_EQ(items.size(), 1u);

    // The folder that was read lives on as "read", while its old path becomes a link to "victims".
    ASSERT_EQ(::rename(folder.c_str(), (root / "read").c_str()), 0);
    ASSERT_EQ(::symlink((root / "victims").c_str(), folder.c_str()), 0);

    // Asked after the swap on purpose: the old path now leads to the text "important", which is no
    // entry, so a yes must come from the entry that was read.
    EXPECT_TRUE(loginItemBelongsTo(items[0], kBundle));
    EXPECT_EQ(LSSharedFileListItemRemove(list, items[0]), noErr);
    // Both sides are needed: the file behind the link keeps its text, and the entry is gone from
    // the renamed folder, so the removal did take place.
    EXPECT_EQ(testsupport::readFile(root / "victims/driver.desktop"), "important");
    EXPECT_FALSE(testsupport::exists(root / "read/driver.desktop"));
}

} // namespace
