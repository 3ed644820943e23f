// The install rules and the archive made from them: exactly the files the
// programs expect at their fixed paths, with the modes and owner they need.

#include "tests/package/PackageLayout.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using testsupport::TempDir;

TEST(PackageTreeTest, InstallRulesLayOutExactlyTheInstallFolder) {
    TempDir stage;
    testsupport::stagePackage(stage.path());

    // Both lists are sorted and every line holds mode, owner, type and path, so one comparison
    // catches a missing file, an extra one and a wrong mode or owner. Applications itself is not
    // in the list.
    EXPECT_EQ(package::treeOf(stage / "Applications"), package::expectedTree());
}

TEST(PackageTreeTest, TheManifestListsEveryOtherFileWithItsChecksum) {
    TempDir stage;
    testsupport::stagePackage(stage.path());
    const std::string folder = stage / ("Applications/" + package::kFolderName);

    // The folder goes in as $0, so the spaces in its name need no escaping inside the script.
    // --strict makes a malformed manifest line fail too.
    const auto check = testsupport::run(
        {"sh", "-c", "cd \"$0\" && sha256sum --check --strict package-manifest.sha256", folder});

    EXPECT_EQ(check.status, 0) << check.output;
    std::size_t files = 0;
    for (const auto& line : package::expectedTree()) {
        files += line.find(" f ") != std::string::npos ? 1 : 0;
    }
    // The check prints one line per listed file, and the manifest cannot list itself: with two
    // languages, 9 files give 8 lines.
    EXPECT_EQ(std::count(check.output.begin(), check.output.end(), '\n'), files - 1);
}

TEST(PackageTreeTest, TheArchiveHoldsTheSameFolder) {
    TempDir output;
    const auto made = testsupport::run({TEST_CPACK, "-G", "TGZ", "--config",
                                        TEST_BUILD_DIR "/CPackConfig.cmake", "-B", output.path()});
    ASSERT_EQ(made.status, 0) << made.output;
    TempDir unpacked;
    const auto archive = output / "Zorvane-Vyx-Drivers-7.0-x86_64.tar.gz";
    ASSERT_EQ(testsupport::run({"tar", "-xzf", archive, "-C", unpacked.path()}).status, 0);

    EXPECT_EQ(package::treeOf(unpacked.path()), package::expectedTree());
}

} // namespace
