// The install program as built, run in the test sandbox, where the all-users
// login items and the install folder are throw-away folders of the stage.

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using testsupport::kGlobalAutostart;
using testsupport::TempDir;

using testsupport::kBundle;

class InstallProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::chmod(stage.path().c_str(), 0755);
        testsupport::stagePackage(stage.path());
        testsupport::makeFolders(autostart());
    }

    std::string autostart() const { return stage / kGlobalAutostart; }

    testsupport::RunResult install(const std::string& user = "") {
        return testsupport::runSandboxed(stage.path(), {testsupport::programPath("install")}, user);
    }

    std::map<std::string, std::string> entries() const {
        std::map<std::string, std::string> result;
        for (const auto& name : testsupport::listFolder(autostart())) {
            result[name] = testsupport::readFile(autostart() + '/' + name);
        }
        return result;
    }

    TempDir stage;
};

TEST_F(InstallProgramTest, EmptyListGetsOneValidEntryAndASecondRunAddsNothing) {
    ASSERT_EQ(install().status, 0);
    const auto first = entries();
    ASSERT_EQ(first.size(), 1u);
    const auto& [name, body] = *first.begin();
    EXPECT_NE(body.find("Exec=\"" + kBundle + "/AppRun\"\n"), std::string::npos) << body;
    EXPECT_EQ(std::system(("desktop-file-validate '" + autostart() + '/' + name + "'").c_str()), 0);
    struct stat info {};
    ASSERT_EQ(::stat((autostart() + '/' + name).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);

    ASSERT_EQ(install().status, 0);
    EXPECT_EQ(entries(), first);
}

// Entries in the list before install runs: each stays byte for byte, and the
// driver's item is added unless one of them already belongs to the bundle.
struct ExistingCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> entries; // file name, contents
    bool added;
};

class InstallExistingEntriesTest : public InstallProgramTest,
                                   public ::testing::WithParamInterface<ExistingCase> {};

TEST_P(InstallExistingEntriesTest, StayByteForByte) {
    for (const auto& [name, body] : GetParam().entries) {
        testsupport::writeFile(autostart() + '/' + name, body);
    }
    const auto before = entries();

    ASSERT_EQ(install().status, 0);

    auto after = entries();
    EXPECT_EQ(after.size(), before.size() + (GetParam().added ? 1 : 0));
    for (const auto& [name, body] : before) {
        EXPECT_EQ(after[name], body) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lists, InstallExistingEntriesTest,
    ::testing::Values(
        ExistingCase{"AnItemThatStartsTheBundlesProgramPreventsTheAdd",
                     {{"zz-inside.desktop", "[Desktop Entry]\nType=Application\nName=Helper\n"
                                            "Exec=\"" +
                                                kBundle + "/AppRun\" --quiet\n"},
                      {"other.desktop",
                       "[Desktop Entry]\r\nName=Other\nExec=/usr/bin/other\n# odd spacing  \n"}},
                     false},
        // An older version's program, say: no login starts the driver from it.
        ExistingCase{"AnItemOfAProgramTheBundleLacksGetsTheItemBeside",
                     {{"Corvantile.desktop", "[Desktop Entry]\nType=Application\nName=Helper\n"
                                             "Exec=\"" +
                                                 kBundle + "/Contents/helper\" --quiet\n"}},
                     true},
        // An administrator's choice, kept: no second, active item beside it.
        ExistingCase{"AnItemOfTheDriverDisabledByHiddenPreventsTheAdd",
                     {{"Corvantile.desktop", "[Desktop Entry]\nType=Application\nName=Corvantile\n"
                                             "Exec=\"" +
                                                 kBundle + "/AppRun\"\nHidden=true\n"}},
                     false},
        ExistingCase{
            "OthersGetTheItemBeside",
            {{"other.desktop", "[Desktop Entry]\nName=Other\nExec=/usr/bin/other\n\n\n# end"},
             {"junk.desktop", std::string("\0\1\2", 3)}},
            true}),
    [](const auto& info) { return std::string(info.param.name); });

// Every user's session reads the all-users folder, also one that install has
// to make under an administrator's tight umask.
TEST_F(InstallProgramTest, TheAllUsersFolderItMakesIsOpenToEveryUserWhateverTheUmask) {
    const auto result = testsupport::runSandboxed(
        stage.path(), {"/bin/sh", "-c",
                       "umount /etc/xdg/autostart && rm -rf /etc/xdg/autostart && umask 077 && "
                       "\"$0\" && find /etc/xdg/autostart -printf '%m %y\\n' | sort -u",
                       testsupport::programPath("install")});

    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(result.output, "644 f\n755 d\n");
}

// How a run of install ends, by who runs it and what it finds.
struct ExitCase {
    const char* name;
    bool itemBefore;     // an item for the driver is in the list already
    const char* user;    // empty: root
    const char* polkit;  // "yes"/"no": polkit answers the prompt; empty: no polkit at all
    bool readOnlyList;   // the all-users folder is on a read-only mount
    int status;          // install's exit status
    std::size_t entries; // entries in the list afterwards
    const char* reason;  // what the one line on standard error says; empty: no line
};

class InstallExitStatusTest : public InstallProgramTest,
                              public ::testing::WithParamInterface<ExitCase> {
protected:
    // The program's standard error and output, merged.
    testsupport::RunResult runCase(const ExitCase& param) {
        std::vector<std::string> command{testsupport::programPath("install")};
        if (*param.polkit != '\0') {
            command.insert(command.begin(),
                           {TEST_WITH_POLKIT, param.polkit, stage / "questions", param.user, "--"});
        }
        if (param.readOnlyList) {
            command.insert(command.begin(),
                           {"/bin/sh", "-c",
                            "mount -o remount,bind,ro /etc/xdg/autostart && exec \"$@\"", "sh"});
        }
        command.insert(command.begin(), {"/bin/sh", "-c", "exec \"$@\" 2>&1", "sh"});
        const bool sandboxUser = *param.polkit == '\0' && *param.user != '\0';
        return testsupport::runSandboxed(stage.path(), command, sandboxUser ? param.user : "");
    }
};

std::vector<std::string> linesOfInstall(const std::string& output) {
    std::vector<std::string> lines;
    for (std::size_t start = 0, end; (end = output.find('\n', start)) != std::string::npos;
         start = end + 1) {
        if (output.compare(start, 9, "install: ") == 0) {
            lines.push_back(output.substr(start, end - start));
        }
    }
    return lines;
}

TEST_P(InstallExitStatusTest, TellsWhetherTheDriversItemIsThere) {
    const auto& param = GetParam();
    if (param.itemBefore) {
        testsupport::writeFile(autostart() + "/mine.desktop",
                               testsupport::desktopEntry("D", kBundle + "/AppRun"));
    }

    const auto result = runCase(param);

    EXPECT_EQ(result.status, param.status) << result.output;
    EXPECT_EQ(entries().size(), param.entries);
    const auto lines = linesOfInstall(result.output);
    if (*param.reason == '\0') {
        EXPECT_TRUE(lines.empty()) << result.output;
    } else {
        // When no rights could be had, one line before the reason says why.
        ASSERT_GE(lines.size(), 1u) << result.output;
        ASSERT_LE(lines.size(), 2u) << result.output;
        if (lines.size() == 2) {
            EXPECT_EQ(lines[0].rfind("install: no administrator rights: ", 0), 0u) << lines[0];
        }
        EXPECT_NE(lines.back().find(param.reason), std::string::npos) << lines.back();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InstallExitStatusTest,
    ::testing::Values(
        ExitCase{"Added", false, "", "", false, 0, 1, ""},
        ExitCase{"AlreadyThere", true, "", "", false, 0, 1, ""},
        ExitCase{"AlreadyThereForAUserWhoMayNotChangeIt", true, "nobody", "no", false, 0, 1, ""},
        ExitCase{"RefusedPrompt", false, "nobody", "no", false, 1, 0, "rights were refused"},
        ExitCase{"NoPromptPossible", false, "nobody", "", false, 1, 0, "rights were refused"},
        ExitCase{"UnwritableFolder", false, "", "", true, 1, 0, "could not be written"},
        ExitCase{"GrantedPromptButUnwritableFolder", false, "nobody", "yes", true, 1, 0,
                 "could not be written"}),
    [](const auto& info) { return std::string(info.param.name); });

// What install --check says of the list it finds, and that it changes nothing.
struct CheckCase {
    const char* name;
    std::vector<std::string> hidden; // one driver entry each: its Hidden value, or "" for none
    int status;
};

class InstallCheckTest : public InstallProgramTest,
                         public ::testing::WithParamInterface<CheckCase> {};

TEST_P(InstallCheckTest, TellsTheItemsState) {
    int number = 0;
    for (const auto& hidden : GetParam().hidden) {
        testsupport::writeFile(autostart() + "/driver-" + std::to_string(++number) + ".desktop",
                               "[Desktop Entry]\nType=Application\nName=Corvantile\nExec=\"" +
                                   kBundle + "/AppRun\"\n" +
                                   (hidden.empty() ? "" : "Hidden=" + hidden + "\n"));
    }
    const auto before = entries();

    const auto result =
        testsupport::runSandboxed(stage.path(), {testsupport::programPath("install"), "--check"});

    EXPECT_EQ(result.status, GetParam().status);
    EXPECT_EQ(entries(), before);
}

INSTANTIATE_TEST_SUITE_P(Lists, InstallCheckTest,
                         ::testing::Values(CheckCase{"NoItem", {}, 1}, CheckCase{"AnItem", {""}, 0},
                                           CheckCase{"AnItemSayingHiddenFalse", {"false"}, 0},
                                           CheckCase{"ADisabledItem", {"true"}, 3},
                                           CheckCase{
                                               "ADisabledItemAndAnActiveOne", {"true", ""}, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
