// Uninstall run by root from a shell that another user prepared (su keeps
// PATH and the dpkg variables), over an /Applications that another user can
// write, and from a folder where another user put a dialog module: root
// runs, believes and reads nothing of that user's.

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace {

using testsupport::kStagedInstallFolder;
using testsupport::TempDir;

struct RootRun {
    const char* what;
    bool folderOfTheUsers; // the install folder's name is a link to nobody's copy
    int status;
    bool folderGone;
    const char* saidOnStandardError; // a part of the run's standard error
};

void PrintTo(const RootRun& row, std::ostream* out) {
    *out << row.what;
}

class RootRunTest : public ::testing::TestWithParam<RootRun> {
protected:
    void SetUp() override {
        ::chmod(stage.path().c_str(), 0755);
        testsupport::stagePackage(stage.path());
        makeHostileTree();
    }

    // nobody's programs named as the system's tools, and a dpkg database of
    // nobody's that holds the package installed with the install folder as
    // its file; each program or maintainer script, run, notes its name.
    void makeHostileTree() {
        const std::string marker = "#!/bin/sh\necho \"$0\" >> '" + (stage / "hostile/ran") + "'\n";
        for (const char* tool : {"rm", "dpkg", "dpkg-query", "sh", "ldconfig", "start-stop-daemon",
                                 "tar", "diff", "find"}) {
            testsupport::writeFile(stage / (std::string("hostile/bin/") + tool), marker, 0755);
        }
        testsupport::writeFile(
            stage / "hostile/admin/status",
            "Package: zorvane-vyx-drivers\nStatus: install ok installed\n"
            "Maintainer: t\nArchitecture: all\nVersion: 7.0\nDescription: t\n\n");
        const std::string info = stage / "hostile/admin/info/zorvane-vyx-drivers";
        testsupport::writeFile(info + ".list", "/Applications\n/" + kStagedInstallFolder + "\n");
        testsupport::writeFile(info + ".prerm", marker, 0755);
        testsupport::writeFile(info + ".postrm", marker, 0755);
        testsupport::makeFolders(stage / "hostile/admin/updates");
        if (GetParam().folderOfTheUsers) {
            ::chmod((stage / "Applications").c_str(), 01777);
            ::rename((stage / kStagedInstallFolder).c_str(), (stage / "hostile/own").c_str());
            EXPECT_EQ(
                ::symlink((stage / "hostile/own").c_str(), (stage / kStagedInstallFolder).c_str()),
                0);
            EXPECT_EQ(::lchown((stage / kStagedInstallFolder).c_str(), 65534, 65534), 0);
        }
        EXPECT_EQ(std::system(("chown -R nobody '" + (stage / "hostile") + "'").c_str()), 0);
    }

    // Runs the build's Uninstall --yes as root in German with nobody's PATH,
    // dpkg database and catalogues (LC_PATH, where the toolkit also looks for
    // them); its exit status. The Debian package's mark is there, so dpkg is
    // asked.
    int uninstallAsRoot() {
        const auto result = testsupport::runSandboxedWithLocales(
            stage.path(), testsupport::compileLocales(TEST_LOCALE_DIR, {{"de_DE", "de_DE"}}),
            {"/bin/sh", "-c",
             "mkdir -p /usr/lib/zorvane-vyx-drivers && "
             "touch /usr/lib/zorvane-vyx-drivers/installed-by-dpkg && env "
             "PATH=\"$2/bin:/usr/sbin:/usr/bin:/sbin:/bin\" DPKG_ADMINDIR=\"$2/admin\" "
             "LANG=de_DE.UTF-8 LC_PATH=\"$2/own/LANG\" \"$0\" --yes 2> \"$1\"; echo $?",
             testsupport::programPath("Uninstall"), stage / "errors", stage / "hostile"});
        return std::stoi(result.output);
    }

    TempDir stage;
};

TEST_P(RootRunTest, RunsBelievesAndReadsNothingOfAnotherUsers) {
    const RootRun& row = GetParam();
    EXPECT_EQ(uninstallAsRoot(), row.status);
    const std::string errors = testsupport::readFile(stage / "errors");

    EXPECT_FALSE(testsupport::exists(stage / "hostile/ran"))
        << testsupport::readFile(stage / "hostile/ran");
    EXPECT_NE(errors.find(row.saidOnStandardError), std::string::npos) << errors;
    EXPECT_EQ(testsupport::exists(stage / kStagedInstallFolder), !row.folderGone);
    if (row.folderOfTheUsers) {
        // Neither the folder behind the link nor its catalogue was touched,
        // nor was the catalogue through LC_PATH: the outcome is not in the
        // German of nobody's catalogues.
        EXPECT_TRUE(testsupport::exists(stage / "hostile/own/Corvantile.app/AppRun"));
        EXPECT_EQ(errors.find("Installationsordner"), std::string::npos) << errors;
    }
}

// Every user's login would start a program of nobody's: root's install adds no item.
TEST(RootInstallTest, AddsNoItemForAnotherUsersFolderAtTheInstallFoldersName) {
    TempDir stage;
    ::chmod(stage.path().c_str(), 0755);
    testsupport::makeFolders(stage / "hostile/own/Corvantile.app");
    testsupport::makeFolders(stage / "Applications");
    ::chmod((stage / "Applications").c_str(), 01777);
    EXPECT_EQ(::symlink((stage / "hostile/own").c_str(), (stage / kStagedInstallFolder).c_str()),
              0);
    EXPECT_EQ(std::system(("chown -R nobody '" + (stage / "hostile") + "'").c_str()), 0);

    const auto result =
        testsupport::runSandboxed(stage.path(), {"/bin/sh", "-c", "\"$0\" 2>&1; echo status=$?",
                                                 testsupport::programPath("install")});

    EXPECT_NE(result.output.find("running as root, the install folder is not trusted: "
                                 "/Applications can be written by users other than root"),
              std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find("status=1"), std::string::npos) << result.output;
    EXPECT_TRUE(testsupport::listFolder(stage / testsupport::kGlobalAutostart).empty());
}

// Root copied Uninstall into a folder where anyone may add a file (as /tmp),
// and another user put a dialog module beside it: root does not load it, and
// asks on the terminal instead (none here: nothing changes).
TEST(RootDialogTest, LoadsNoDialogModuleThatAnotherUserCouldHavePut) {
    TempDir stage;
    ::chmod(stage.path().c_str(), 0755);
    const std::string programs = stage / "programs";
    testsupport::makeFolders(programs);
    ::chmod(programs.c_str(), 01777);
    std::filesystem::copy_file(testsupport::programPath("Uninstall"), programs + "/Uninstall");
    std::filesystem::copy_file(PLANTED_DIALOG, programs + "/uninstall-dialog.so");
    EXPECT_EQ(::chown((programs + "/uninstall-dialog.so").c_str(), 65534, 65534), 0);

    const auto result = testsupport::runSandboxed(
        stage.path(),
        {"/bin/sh", "-c", "DISPLAY=:0 PLANTED_NOTE=\"$1\" \"$0\" </dev/null 2>&1; echo status=$?",
         programs + "/Uninstall", stage / "planted-ran"});

    EXPECT_FALSE(testsupport::exists(stage / "planted-ran"));
    EXPECT_NE(result.output.find("Uninstall: the dialog cannot be loaded: "), std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find("can be written by users other than root"), std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find("status=3"), std::string::npos) << result.output;
}

// German texts under Finnish's name in a system folder where the toolkit's
// own lookup also searches (/usr/local/share/locale): they are not the
// install folder's, and a language that the package does not ship stays
// English.
TEST(CatalogueLookupTest, TakesTheInstallFoldersCataloguesAlone) {
    TempDir stage;
    ::chmod(stage.path().c_str(), 0755);
    testsupport::stagePackage(stage.path());
    ASSERT_EQ(testsupport::run({"msgfmt", "-o", stage / "fi.mo", GERMAN_TEXTS}).status, 0);
    // With the driver's configuration the run does not wait for one.
    testsupport::writeFile(stage / (kStagedInstallFolder + "/Config/config.xml"),
                           "<Config><Global><Pid BoardSer=\"0\"/></Global></Config>\n");

    const auto result = testsupport::runSandboxedWithLocales(
        stage.path(), testsupport::compileLocales(TEST_LOCALE_DIR, {{"fi_FI", "fi_FI"}}),
        {"/bin/sh", "-c",
         "mkdir -p /usr/local/share/locale/fi/LC_MESSAGES && "
         "cp \"$1\" /usr/local/share/locale/fi/LC_MESSAGES/VizodUzizor.mo && "
         "LANG=fi_FI.UTF-8 \"$0\" --yes 2>&1",
         "/" + kStagedInstallFolder + "/Uninstall", stage / "fi.mo"});

    EXPECT_NE(result.output.find("has been uninstalled"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("wurde deinstalliert"), std::string::npos) << result.output;
}

INSTANTIATE_TEST_SUITE_P(
    Table, RootRunTest,
    ::testing::Values(
        // dpkg of this machine has no such package: root's own rm removes the folder.
        RootRun{"AnotherUsersPathAndDpkgDatabase", false, 0, true, "wurde deinstalliert"},
        RootRun{"AnotherUsersFolderAtTheInstallFoldersName", true, 1, false,
                "running as root, the install folder is neither read nor removed: "
                "/Applications can be written by users other than root"}),
    [](const ::testing::TestParamInfo<RootRun>& info) { return info.param.what; });

} // namespace
