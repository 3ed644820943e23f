// Mount points read from mountinfo text as the kernel writes it: which lie
// inside a folder, with the octal escapes of blanks and backslashes undone.

#include "posix/Mounts.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The blanks matter: mountinfo writes each as \040, so a row for this folder matches only once its
// mount point is decoded.
const std::string kFolder = "/Applications/Zorvane Vyx Drivers";

// One mountinfo line with `point` as written in the table.
std::string line(const std::string& point) {
    // Blanks separate the fields and `point` is the fifth, so a raw blank inside it would end the
    // field early.
    return "36 35 98:0 /srv/data " + point + " rw,relatime shared:1 - ext4 /dev/sda1 rw\n";
}

struct MountCase {
    const char* what;
    std::string written; // the mount point field
    bool inside;
    std::string decoded;
};

void PrintTo(const MountCase& c, std::ostream* out) {
    *out << c.what;
}

class MountPointsTest : public ::testing::TestWithParam<MountCase> {};

TEST_P(MountPointsTest, FindsWhatIsMountedInsideTheFolder) {
    const auto& c = GetParam();
    // The rows for / and /proc lie outside the folder, so the exact comparison below also fails if
    // either is reported.
    const std::string table = line("/") + line(c.written) + line("/proc");
    const auto found = posix::mountPointsWithin(table, kFolder);
    EXPECT_EQ(found, c.inside ? std::vector<std::string>{c.decoded} : std::vector<std::string>{});
}

// The doubled backslashes put literal escapes in the table: \011 is 9, a tab, \012 is 10, a
// newline, and \134 is 92, a backslash. The cut-short \04 lacks its third digit and stays as
// written.
const MountCase kMountCases[] = {
    {"TheFolderItself", "/Applications/Zorvane\\040Vyx\\040Drivers", true, kFolder},
    {"Inside", "/Applications/Zorvane\\040Vyx\\040Drivers/Config", true, kFolder + "/Config"},
    {"DeepInside", "/Applications/Zorvane\\040Vyx\\040Drivers/a/b/c", true, kFolder + "/a/b/c"},
    {"TabNewlineAndBackslash", "/Applications/Zorvane\\040Vyx\\040Drivers/x\\011y\\012z\\134w",
     true, kFolder + "/x\ty\nz\\w"},
    {"ANameThatOnlyContinuesIt", "/Applications/Zorvane\\040Vyx\\040Drivers2", false, ""},
    {"TheFolderAbove", "/Applications", false, ""},
    {"TheNameWithoutItsEscapes", "/Applications/Zorvane Vyx Drivers", false, ""},
    {"AnEscapeCutShort", "/Applications/Zorvane\\040Vyx\\040Drivers/\\04", true, kFolder + "/\\04"},
};

INSTANTIATE_TEST_SUITE_P(Lines, MountPointsTest, ::testing::ValuesIn(kMountCases),
                         [](const auto& info) { return std::string(info.param.what); });

TEST(MountPoints, AnEmptyTableHasNone) {
    EXPECT_TRUE(posix::mountPointsWithin("", kFolder).empty());
}

TEST(MountPoints, ThisProcessSeesItsRoot) {
    // The root counts as within itself. The optional is asserted first because the next line
    // dereferences it.
    const auto found = posix::ownMountPointsWithin("/");
    ASSERT_TRUE(found.has_value());
    EXPECT_NE(std::find(found->begin(), found->end(), "/"), found->end());
}

} // namespace
