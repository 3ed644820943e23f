// The programs run by a user who is not root, with a real polkit daemon that
// grants or refuses the administrator prompt: the changes that need rights go
// through pkexec and the login-item helper.

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using testsupport::TempDir;

// Without a leading slash, to be joined to the stage; kBundle adds the slash because entries name
// the program by its absolute path.
const std::string kFolder = "Applications/Zorvane Vyx Drivers";
const std::string kBundle = "/" + kFolder + "/Corvantile.app";
const std::string kPreferences = "home/Library/Preferences/com.Zorvane.Position.plist";

class PolkitTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::chmod(stage.path().c_str(), 0755);
        testsupport::stagePackage(stage.path());
        testsupport::makeFolders(stage / "xdg-autostart");
        testsupport::writeFile(stage / kPreferences, "<plist/>");
        // Comes after the preferences file is written, so that nobody owns it and its folder and
        // can delete it without asking polkit.
        std::system(("chown -R nobody '" + (stage / "home") + "'").c_str());
    }

    void addDriverItems() {
        for (const char* name : {"a.desktop", "b.desktop"}) {
            testsupport::writeFile(stage / ("xdg-autostart/" + std::string(name)),
                                   "[Desktop Entry]\nType=Application\nName=D\nExec=\"" + kBundle +
                                       "/AppRun\"\n");
        }
    }

    // Runs the program as nobody while polkit answers `answer`; the programs
    // that polkit was asked about, one line each.
    std::string runAsNobody(const std::string& answer, const std::vector<std::string>& command) {
        std::vector<std::string> argv{TEST_WITH_POLKIT, answer, stage / "questions", "nobody",
                                      "--"};
        argv.insert(argv.end(), command.begin(), command.end());
        lastRun = testsupport::runSandboxed(stage.path(), argv);
        // Holds for refusals as well: a run that was denied its rights must still exit with 0, so
        // the tests tell the outcomes apart by the questions, the files left and the output.
        EXPECT_EQ(lastRun.status, 0);
        return testsupport::readFile(stage / "questions");
    }

    // Compared as whole text, so the order and the number of questions count as much as the
    // programs named.
    std::string questionsFor(const std::vector<std::string>& programs) const {
        std::string text;
        for (const auto& program : programs) {
            text += "QUESTION " + program + "\n";
        }
        return text;
    }

    TempDir stage;
    testsupport::RunResult lastRun;
};

TEST_F(PolkitTest, GrantedInstallAddsARootOwnedEntryThroughTheHelper) {
    const auto questions = runAsNobody("yes", {testsupport::programPath("install")});

    EXPECT_EQ(questions, questionsFor({testsupport::programPath("loginitem-helper")}));
    const auto entries = testsupport::listFolder(stage / "xdg-autostart");
    ASSERT_EQ(entries, std::vector<std::string>{"Corvantile.desktop"});
    struct stat info {};
    ASSERT_EQ(::stat((stage / "xdg-autostart/Corvantile.desktop").c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 0u);
    // The mask drops the file type but keeps the set-id and sticky bits, so an entry with any of
    // those set fails as well.
    EXPECT_EQ(info.st_mode & 07777, 0644u);
}

TEST_F(PolkitTest, GrantedUninstallRemovesEverything) {
    addDriverItems();
    const auto questions = runAsNobody("yes", {testsupport::programPath("uninstall-run"), "0"});

    const auto helper = testsupport::programPath("loginitem-helper");
    // With two login items the helper is asked about twice, and /bin/rm once after them for the
    // install folder.
    EXPECT_EQ(questions, questionsFor({helper, helper, "/bin/rm"}));
    EXPECT_TRUE(testsupport::listFolder(stage / "xdg-autostart").empty());
    EXPECT_FALSE(testsupport::exists(stage / kFolder));
    EXPECT_FALSE(testsupport::exists(stage / kPreferences));
    EXPECT_NE(lastRun.output.find("complete=1"), std::string::npos) << lastRun.output;
}

TEST_F(PolkitTest, ARefusalIsNotAskedAgainAndTheRunGoesOn) {
    addDriverItems();
    const auto questions = runAsNobody("no", {testsupport::programPath("uninstall-run"), "0"});

    // The refusal for the first item also settles the second, so the helper appears once here
    // instead of twice. Removing the folder is a different program and still gets its own
    // question.
    EXPECT_EQ(questions, questionsFor({testsupport::programPath("loginitem-helper"), "/bin/rm"}));
    EXPECT_EQ(testsupport::listFolder(stage / "xdg-autostart").size(), 2u);
    EXPECT_TRUE(testsupport::exists(stage / kFolder));
    // This file lies in nobody's own home, so its removal needs no grant and succeeds despite the
    // refusals.
    EXPECT_FALSE(testsupport::exists(stage / kPreferences));
    // Searched as one string, so the two lines must follow each other in this order, each with the
    // value 1.
    EXPECT_NE(lastRun.output.find("installFolderLeft=1\nglobalLoginItemsLeft=1\n"),
              std::string::npos)
        << lastRun.output;
}

} // namespace
