// Which home folders are their owner's own: reached through folders of root's
// or the owner's and links of root's only, and a folder in the end. Needs
// root, to give the folders and links their owners.

#include "posix/HomeFolder.h"
#include "tools/support/PosixSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

constexpr uid_t kFirst = 65531;  // u1
constexpr uid_t kSecond = 65532; // u2

struct Home {
    const char* what;
    const char* path; // below the test's folder
    std::optional<uid_t> owner;
};

void PrintTo(const Home& row, std::ostream* out) {
    *out << row.what;
}

class HomeFolderTest : public ::testing::TestWithParam<Home> {
protected:
    void SetUp() override {
        ASSERT_EQ(::geteuid(), 0u) << "needs root";
        char name[] = "/tmp/home-folder.XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        m_root = name;
        ::chmod(name, 0755);
        // root's folder; u1's home with u1's link to u2's home; u2's home; a
        // link of root's to u1's home; u1's link to a folder of u1's.
        ASSERT_TRUE(support::makeFolderOf(m_root + "/home", 0755, 0));
        ASSERT_TRUE(support::makeFolderOf(m_root + "/home/u1", 0700, kFirst));
        ASSERT_TRUE(support::makeFolderOf(m_root + "/home/u1/own", 0700, kFirst));
        ASSERT_TRUE(support::makeFolderOf(m_root + "/home/u2", 0700, kSecond));
        ASSERT_TRUE(support::makeFolderOf(m_root + "/home/u2/inner", 0700, kSecond));
        link(m_root + "/home/u2", m_root + "/home/u1/other", kFirst);
        link(m_root + "/home/u1/own", m_root + "/home/u1/mine", kFirst);
        link(m_root + "/home/u1", m_root + "/home/u1-link", 0);
        ASSERT_TRUE(support::makeFolderOf(m_root + "/root-owned", 0700, 0));
        ::close(::open((m_root + "/home/u1/file").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600));
    }
    void TearDown() override { EXPECT_EQ(std::system(("rm -rf '" + m_root + "'").c_str()), 0); }

    static void link(const std::string& target, const std::string& name, uid_t owner) {
        ASSERT_EQ(::symlink(target.c_str(), name.c_str()), 0);
        ASSERT_EQ(::lchown(name.c_str(), owner, owner), 0);
    }

    std::string m_root;
};

TEST_P(HomeFolderTest, IsTheOwnersOwnOnlyAlongTheOwnersAndRootsWay) {
    EXPECT_EQ(posix::ownerOfOwnFolder(m_root + GetParam().path), GetParam().owner);
}

INSTANTIATE_TEST_SUITE_P(
    Table, HomeFolderTest,
    ::testing::Values(
        Home{"RootsOwn", "/root-owned", uid_t{0}}, Home{"TheUsersOwn", "/home/u1", kFirst},
        Home{"WithATrailingSlash", "/home/u1/", kFirst},
        Home{"AFolderOfTheUsersOwn", "/home/u1/own", kFirst},
        Home{"ThroughALinkOfRoots", "/home/u1-link", kFirst},
        Home{"TheUsersLinkToAFolderOfTheirs", "/home/u1/mine", std::nullopt},
        Home{"TheUsersLinkToAnotherUsersHome", "/home/u1/other", std::nullopt},
        Home{"ThroughTheUsersLinkIntoAnotherUsersHome", "/home/u1/other/inner", std::nullopt},
        Home{"AnotherUsersFolderBelowTheUsersHome", "/home/u1/../u2", std::nullopt},
        Home{"AFile", "/home/u1/file", std::nullopt}, Home{"NotThere", "/home/u3", std::nullopt}),
    [](const auto& info) { return std::string(info.param.what); });

} // namespace
