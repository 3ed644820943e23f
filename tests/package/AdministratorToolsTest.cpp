// The Debian package as an administrator's own tools judge it: every program
// it installs passes Debian's hardening-check, lintian reports no missing
// hardening, and each manual page reads without a warning from man.

#include "tests/package/PackageLayout.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

using testsupport::TempDir;

// The package's files, unpacked once by dpkg-deb.
class UnpackedPackageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        unpacked = std::make_unique<TempDir>();
        const auto result =
            testsupport::run({"dpkg-deb", "--extract", TEST_PACKAGE_DEB, unpacked->path()});
        ASSERT_EQ(result.status, 0) << result.output;
    }
    static void TearDownTestSuite() { unpacked.reset(); }

    static std::unique_ptr<TempDir> unpacked;
};

std::unique_ptr<TempDir> UnpackedPackageTest::unpacked;

class HardeningCheckTest : public UnpackedPackageTest,
                           public ::testing::WithParamInterface<const char*> {};

// Debian 12's C start files (crt1.o) carry no control-flow protection note,
// so no program linked there has one and dpkg-buildflags does not ask for it:
// that one check is left out.
TEST_P(HardeningCheckTest, PassesEveryHardeningCheck) {
    const auto program = *unpacked / (package::kInstallFolder.substr(1) + "/" + GetParam());

    const auto result =
        testsupport::run({"sh", "-c", "hardening-check --nocfprotection \"$0\" 2>&1", program});

    EXPECT_EQ(result.status, 0) << result.output;
    for (const char* check : {" Position Independent Executable: yes", " Stack protected: yes",
                              " Fortify Source functions: yes", " Read-only relocations: yes",
                              " Immediate binding: yes"}) {
        EXPECT_NE(result.output.find(check), std::string::npos) << check << "\n" << result.output;
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, HardeningCheckTest,
                         ::testing::Values("Uninstall", "install", "loginitem-helper",
                                           "Corvantile.app/AppRun"),
                         [](const auto& info) {
                             std::string name = info.param;
                             return name.substr(0, name.find_first_of(".-"));
                         });

class ManualPageTest : public UnpackedPackageTest,
                       public ::testing::WithParamInterface<const char*> {};

// man's own check, as lintian runs it: whatever groff warns of is on standard error.
TEST_P(ManualPageTest, ReadsWithoutWarnings) {
    const auto page = *unpacked / ("usr/share/man/man8/" + std::string(GetParam()) + ".8.gz");

    const auto result = testsupport::run(
        {"sh", "-c",
         "LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z \"$0\" 2>&1 >/dev/null; "
         "echo \"status=$?\"; man -l \"$0\" | head -n 4",
         page});

    EXPECT_EQ(result.output.rfind("status=0\n", 0), 0u) << result.output;
    EXPECT_NE(result.output.find(GetParam()), std::string::npos) << result.output;
}

INSTANTIATE_TEST_SUITE_P(Pages, ManualPageTest,
                         ::testing::Values("zorvane-vyx-drivers", "zorvane-vyx-drivers-install",
                                           "zorvane-vyx-drivers-uninstall"),
                         [](const auto& info) {
                             std::string name = info.param;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// The desktop menu's entry that starts Uninstall, as the desktop's own tools
// read it: desktop-file-validate finds nothing to say, it names itself in
// every language that has a catalogue, and its icon ships beside it in the
// icon theme.
TEST_F(UnpackedPackageTest, TheMenuEntryValidatesAndSpeaksEveryLanguage) {
    const std::string name = "zorvane-vyx-drivers-uninstall";
    const std::string entry = *unpacked / ("usr/share/applications/" + name + ".desktop");

    const auto checked =
        testsupport::run({"sh", "-c", "desktop-file-validate \"$0\" 2>&1; echo status=$?", entry});
    EXPECT_EQ(checked.output, "status=0\n");
    const std::string text = testsupport::readFile(entry);
    EXPECT_NE(text.find("\nName=Uninstall Zorvane Vyx Drivers\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nExec=\"" + package::kInstallFolder + "/Uninstall\"\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\nCategories=Settings;HardwareSettings;\n"), std::string::npos) << text;
    for (const auto& catalogue : testsupport::listFolder(TEST_CATALOGUE_SOURCES)) {
        const std::string language = catalogue.substr(0, catalogue.find('.'));
        if (language != "en_US") {
            EXPECT_NE(text.find("\nName[" + language + "]="), std::string::npos) << language;
        }
    }
    EXPECT_NE(text.find("\nIcon=" + name + "\n"), std::string::npos) << text;
    EXPECT_TRUE(testsupport::exists(*unpacked /
                                    ("usr/share/icons/hicolor/scalable/apps/" + name + ".svg")));
}

// Lintian's informational tags too (-I), pedantic ones included; lintian runs
// once for the whole table, as it takes long.
TEST(LintianPedanticTest, ReportsNoMissingHardeningOrManualPage) {
    const auto findings =
        testsupport::run({"sh", "-c", "lintian -I --pedantic \"$0\" 2>/dev/null", TEST_PACKAGE_DEB})
            .output;

    ASSERT_NE(findings.find("zorvane-vyx-drivers:"), std::string::npos) << findings;
    for (const char* tag :
         {"hardening-no-bindnow", "hardening-no-fortify-functions", "hardening-no-pie",
          "hardening-no-relro", "no-manual-page", "manpage-has-errors-from-man", "groff-message",
          "manpage-has-bad-whatis-entry"}) {
        EXPECT_EQ(findings.find(std::string(": ") + tag + " "), std::string::npos) << tag << "\n"
                                                                                   << findings;
    }
}

} // namespace
