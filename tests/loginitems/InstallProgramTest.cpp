// The install program as built, run in the test sandbox, where the all-users
// login items and the install folder are throw-away folders of the stage.

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>

namespace {

using testsupport::TempDir;

// The path as the sandboxed program sees it. On the outside the same folder lies below the stage,
// where SetUp makes it.
const std::string kBundle = "/Applications/Zorvane Vyx Drivers/Corvantile.app";

// gtest builds a new fixture for each test, so each starts with a fresh stage that holds the
// bundle's folder and an empty autostart folder.
class InstallProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::makeFolders(stage / "Applications/Zorvane Vyx Drivers/Corvantile.app");
        testsupport::makeFolders(autostart());
    }

    std::string autostart() const { return stage / "xdg-autostart"; }

    testsupport::RunResult install(const std::string& user = "") {
        return testsupport::runSandboxed(stage.path(), {testsupport::programPath("install")}, user);
    }

    // Maps file names to their full bytes, so comparing two results catches added, lost, renamed
    // and rewritten entries at once.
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
    // The quotes are needed for the blanks in the path, and the newline in the pattern shows that
    // no argument follows the program.
    EXPECT_NE(body.find("Exec=\"" + kBundle + "/AppRun\"\n"), std::string::npos) << body;
    EXPECT_EQ(std::system(("desktop-file-validate '" + autostart() + '/' + name + "'").c_str()), 0);
    struct stat info {};
    ASSERT_EQ(::stat((autostart() + '/' + name).c_str(), &info), 0);
    // The mask drops the file type but keeps the set-id and sticky bits, so those must be clear as
    // well.
    EXPECT_EQ(info.st_mode & 07777, 0644u);

    ASSERT_EQ(install().status, 0);
    EXPECT_EQ(entries(), first);
}

TEST_F(InstallProgramTest, AnItemInsideTheBundlePreventsTheAddAndOthersStayAsTheyWere) {
    // Names a helper deeper in the bundle instead of AppRun: anything below the bundle counts as
    // already installed.
    testsupport::writeFile(autostart() + "/zz-inside.desktop",
                           "[Desktop Entry]\nType=Application\nName=Helper\n"
                           "Exec=\"" +
                               kBundle + "/Contents/helper\" --quiet\n");
    // The mixed line ends and trailing blanks would not survive a parse and rewrite, so the
    // comparison would show one.
    testsupport::writeFile(autostart() + "/other.desktop",
                           "[Desktop Entry]\r\nName=Other\nExec=/usr/bin/other\n# odd spacing  \n");
    const auto before = entries();

    ASSERT_EQ(install().status, 0);

    EXPECT_EQ(entries(), before);
}

TEST_F(InstallProgramTest, OtherEntriesAreLeftByteForByte) {
    testsupport::writeFile(autostart() + "/other.desktop",
                           "[Desktop Entry]\nName=Other\nExec=/usr/bin/other\n\n\n# end");
    // The length is given because the first byte is a NUL.
    testsupport::writeFile(autostart() + "/junk.desktop", std::string("\0\1\2", 3));
    auto expected = entries();

    ASSERT_EQ(install().status, 0);

    auto after = entries();
    ASSERT_EQ(after.size(), expected.size() + 1);
    for (const auto& [name, body] : expected) {
        // operator[] yields an empty string for a missing name, so a lost entry fails here too, as
        // neither body is empty.
        EXPECT_EQ(after[name], body) << name;
    }
}

// The stage is opened to others first, since nobody needs search permission on it to reach the
// folders below.
TEST_F(InstallProgramTest, AnUnprivilegedUserEndsNormallyAndWritesNothing) {
    ::chmod(stage.path().c_str(), 0755);
    const auto result = install("nobody");

    EXPECT_EQ(result.status, 0); // a hang would end in the sandbox's time limit instead
    EXPECT_TRUE(entries().empty());
}

} // namespace
