// What root may trust: every component root's, written by no one else, and
// no link. Built in a root-only folder, each row one way another user could
// have put something of theirs in the way.

#include "posix/RootTrust.h"

#include "tools/support/PosixSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <string>

namespace {

class RootTrustTest : public testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) {
            GTEST_SKIP() << "making files of another user needs root";
        }
        // A folder that root alone can change, unlike the system's temporary
        // folder (a container may mount /run open to others as well).
        const char* const parents[] = {"/run", "/var/cache", "/root"};
        const auto parent = std::find_if(std::begin(parents), std::end(parents),
                                         [](const char* p) { return !posix::untrustedByRoot(p); });
        if (parent == std::end(parents)) {
            GTEST_SKIP() << "no folder here is root's alone";
        }
        std::string name = std::string(*parent) + "/root-trust-test.XXXXXX";
        ASSERT_NE(::mkdtemp(name.data()), nullptr);
        m_root = name;
    }
    void TearDown() override {
        if (!m_root.empty()) {
            EXPECT_EQ(std::system(("rm -rf '" + m_root + "'").c_str()), 0);
        }
    }
    std::string make(const std::string& name, mode_t mode, uid_t owner = 0) {
        const std::string path = m_root + '/' + name;
        EXPECT_TRUE(support::makeFolderOf(path, mode, owner)) << path;
        return path;
    }
    std::string m_root;
};

TEST_F(RootTrustTest, TrustsOnlyPathsThatNoOtherUserCouldHaveChanged) {
    make("plain", 0755);
    make("plain/inner", 0700);
    make("group", 0775);
    make("others", 01777);
    make("users", 0755, 65534);
    make("users/inner", 0755);
    ASSERT_EQ(::symlink("plain", (m_root + "/link").c_str()), 0);

    const struct {
        std::string path;
        const char* problem; // part of the refusal, or null when trusted
    } rows[] = {
        {m_root + "/plain", nullptr},
        {m_root + "/plain/inner", nullptr},
        {m_root + "/plain/", nullptr},
        {"/", nullptr},
        {m_root + "/group", "can be written by users other than root"},
        {m_root + "/others", "can be written by users other than root"},
        {m_root + "/users", "not by root"},
        {m_root + "/users/inner", "/users is owned by user 65534"},
        {m_root + "/link", "/link is a symbolic link"},
        {m_root + "/link/inner", "/link is a symbolic link"},
        {m_root + "/missing", "cannot be opened"},
        {m_root + "/plain/../group", "not a plain path"},
        {"/tmp/anything", "/tmp can be written by users other than root"},
        {"relative", "not an absolute path"},
    };
    for (const auto& row : rows) {
        const auto problem = posix::untrustedByRoot(row.path);
        if (row.problem == nullptr) {
            EXPECT_FALSE(problem) << row.path << ": " << problem.value_or("");
        } else {
            ASSERT_TRUE(problem) << row.path;
            EXPECT_NE(problem->find(row.problem), std::string::npos)
                << row.path << ": " << *problem;
        }
    }
}

} // namespace
