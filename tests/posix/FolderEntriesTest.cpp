// Reading the entries of a folder held open. A folder that no one but root
// and the reader can change has its entries looked at and opened by name; any
// other is read the careful way. Either way nothing but a regular file is
// opened, whatever another user put at a name.

#include "posix/Descriptor.h"
#include "posix/Files.h"
#include "posix/FolderDescriptor.h"

#include "tools/support/PosixSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

constexpr uid_t kNobody = 65534;
constexpr uid_t kThirdUser = 1; // daemon

class FolderEntriesTest : public testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) {
            GTEST_SKIP() << "making files of other users needs root";
        }
        std::string name = "/tmp/folder-entries-test.XXXXXX";
        ASSERT_NE(::mkdtemp(name.data()), nullptr);
        ASSERT_EQ(::chmod(name.c_str(), 0755), 0);
        m_root = name;
    }
    void TearDown() override {
        if (!m_root.empty()) {
            EXPECT_EQ(std::system(("rm -rf '" + m_root + "'").c_str()), 0);
        }
    }
    std::string make(const std::string& name, mode_t mode, uid_t owner) {
        const std::string path = m_root + '/' + name;
        EXPECT_TRUE(support::makeFolderOf(path, mode, owner)) << path;
        return path;
    }
    std::string m_root;
};

// Whether `folder` is closed to others for a process of `reader`, asked in a
// child that has become that user.
bool closedFor(const std::string& folder, uid_t reader) {
    const pid_t child = ::fork();
    if (child == 0) {
        const bool closed = ::setgid(reader == 0 ? 0 : kNobody) == 0 && ::setuid(reader) == 0 &&
                            posix::FolderDescriptor(folder, "/").closedToOthers();
        ::_exit(closed ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(FolderEntriesTest, ClosedToOthersOnlyWhenNoOtherUserCanChangeItsNames) {
    const struct {
        const char* name;
        mode_t mode;
        uid_t owner;
        bool closedForRoot;
        bool closedForNobody;
    } rows[] = {
        {"root's", 0755, 0, true, true},
        {"root's, the group may write", 0775, 0, false, false},
        {"root's, open to all as /tmp is", 01777, 0, false, false},
        {"nobody's", 0755, kNobody, false, true},
        {"nobody's, others may write", 0757, kNobody, false, false},
        {"a third user's", 0755, kThirdUser, false, false},
    };
    int index = 0;
    for (const auto& row : rows) {
        const auto folder = make("folder-" + std::to_string(++index), row.mode, row.owner);
        EXPECT_EQ(closedFor(folder, 0), row.closedForRoot) << row.name;
        EXPECT_EQ(closedFor(folder, kNobody), row.closedForNobody) << row.name;
    }
}

// The text of the entry `name` of `folder`, or none when it is not read.
std::optional<std::string> entryText(const std::string& folder, const std::string& name) {
    std::string text;
    const bool read =
        posix::readRegularFileInPiecesAt(posix::FolderDescriptor(folder, "/"), name, 4096,
                                         [&](std::string_view piece) { text.append(piece); });
    return read ? std::optional<std::string>(text) : std::nullopt;
}

TEST_F(FolderEntriesTest, OnlyRegularFilesAreOpenedInEitherKindOfFolder) {
    const struct {
        const char* name;
        mode_t mode;
        uid_t entriesOwner; // who made the entries
        bool closed;
    } folders[] = {
        {"closed", 0755, 0, true},
        {"open", 01777, kNobody, false},
    };
    for (const auto& kind : folders) {
        const auto folder = make(kind.name, kind.mode, 0);
        const auto at = [&](const char* name) { return folder + '/' + name; };
        {
            const posix::Descriptor file(::open(at("file").c_str(), O_WRONLY | O_CREAT, 0644));
            ASSERT_EQ(::write(file.get(), "text", 4), 4);
        }
        ASSERT_EQ(::mkfifo(at("fifo").c_str(), 0644), 0); // opening it would block
        ASSERT_EQ(::mknod(at("device").c_str(), S_IFCHR | 0644, ::makedev(1, 3)), 0);
        ASSERT_EQ(::mkdir(at("folder").c_str(), 0755), 0);
        for (const char* target : {"file", "fifo", "device", "missing"}) {
            ASSERT_EQ(::symlink(target, at((std::string("link-to-") + target).c_str()).c_str()), 0);
        }
        for (const char* name : {"file", "fifo", "device", "folder", "link-to-file", "link-to-fifo",
                                 "link-to-device", "link-to-missing"}) {
            ASSERT_EQ(::lchown(at(name).c_str(), kind.entriesOwner, 0), 0) << name;
        }
        ASSERT_EQ(posix::FolderDescriptor(folder, "/").closedToOthers(), kind.closed);

        const struct {
            const char* name;
            std::optional<std::string> text;
        } rows[] = {
            {"file", "text"},
            {"link-to-file", "text"},
            {"fifo", std::nullopt},
            {"device", std::nullopt},
            {"folder", std::nullopt},
            {"link-to-fifo", std::nullopt},
            {"link-to-device", std::nullopt},
            {"link-to-missing", std::nullopt},
            {"missing", std::nullopt},
        };
        for (const auto& row : rows) {
            EXPECT_EQ(entryText(folder, row.name), row.text) << kind.name << ": " << row.name;
        }
    }
}

} // namespace
