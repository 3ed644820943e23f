// How often the store reads a configuration file that does not load: again
// only when the file has changed, as one being written does, for about three
// seconds; one that stays as it was is read once, however large it is.

#include "config/CConfigXML.h"
#include "tests/config/ConfigTestSupport.h"
#include "tools/support/PosixSupport.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

namespace {

// Counts the reads of files in a folder, as the kernel reports their closes
// (a close after reading only), and calls `afterRead` after each, at once.
class ReadWatcher {
public:
    ReadWatcher(const std::string& folder, std::function<void()> afterRead)
        : m_inotify(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), m_stop(support::makePipe()),
          m_afterRead(std::move(afterRead)) {
        EXPECT_GE(::inotify_add_watch(m_inotify.get(), folder.c_str(), IN_CLOSE_NOWRITE), 0);
        m_thread = std::thread([this] { watch(); });
    }
    ~ReadWatcher() { finish(); }

    // Stops watching, after the reads already made are counted.
    int finish() {
        if (m_thread.joinable()) {
            ::close(m_stop.write.release());
            m_thread.join();
        }
        return m_reads;
    }

private:
    void watch() {
        pollfd fds[] = {{m_inotify.get(), POLLIN, 0}, {m_stop.read.get(), POLLIN, 0}};
        for (;;) {
            ::poll(fds, 2, -1);
            // Closes that came before the stop are already queued: count them all.
            const bool stopping = fds[1].revents != 0;
            takeEvents();
            if (stopping) {
                return;
            }
        }
    }

    void takeEvents() {
        alignas(inotify_event) char buffer[4096];
        ssize_t length;
        while ((length = ::read(m_inotify.get(), buffer, sizeof buffer)) > 0) {
            for (char* at = buffer; at < buffer + length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                if (event->len > 0) {
                    ++m_reads;
                    m_afterRead();
                }
                at += sizeof(inotify_event) + event->len;
            }
        }
    }

    posix::Descriptor m_inotify;
    support::Pipe m_stop;
    std::function<void()> m_afterRead;
    std::atomic<int> m_reads{0};
    std::thread m_thread;
};

struct RetryCase {
    const char* name;
    std::string text;                // the file at first
    std::vector<std::string> pieces; // appended one after each read, as a slow writer would
    bool loads;
    int reads;
};

void PrintTo(const RetryCase& c, std::ostream* out) {
    *out << c.name;
}

// Close to the size limit, well formed up to a tag left open at its very end.
std::string failingAtItsEnd() {
    std::string text = "<Config><Global><Pid BoardSer=\"7\"/></Global>";
    while (text.size() < kMaxConfigFileBytes - 64) {
        text += "<Key a=\"1\" b=\"2\"/>\n";
    }
    return text + "<Unclosed>";
}

class RetryTest : public ::testing::TestWithParam<RetryCase> {};

TEST_P(RetryTest, ReadsAgainOnlyWhileTheFileChanges) {
    const RetryCase& c = GetParam();
    testsupport::TempDir folder;
    const std::string path = folder / "config.xml";
    writeFile(path, c.text);
    std::size_t appended = 0;
    ReadWatcher watcher(folder.path(), [&] {
        if (appended < c.pieces.size()) {
            std::ofstream(path, std::ios::binary | std::ios::app) << c.pieces[appended++];
        }
    });

    CConfigXML store;
    EXPECT_EQ(c.loads, store.open(path));
    EXPECT_EQ(c.reads, watcher.finish());
    int pid = 0;
    EXPECT_EQ(c.loads ? 1 : 0, store.readInt("Global", "Pid", "BoardSer", pid, 0));
    EXPECT_EQ(c.loads ? 7 : 0, pid);
}

const RetryCase kRetryCases[] = {
    {"UnchangedFailingAtItsEnd", failingAtItsEnd(), {}, false, 1},
    {"CompletedBetweenReads",
     "<Config><Global>",
     {"<Pid BoardSer=\"7\"/>", "</Global></Config>"},
     true,
     3},
};

INSTANTIATE_TEST_SUITE_P(Files, RetryTest, ::testing::ValuesIn(kRetryCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A writer that pauses longer than one retry: the file stays as it was for a
// while after the first failed read, then is finished, and is read then.
TEST(RetryTest, ReadsAFileFinishedHalfASecondLater) {
    testsupport::TempDir folder;
    const std::string path = folder / "config.xml";
    writeFile(path, "<Config><Global>");
    ReadWatcher watcher(folder.path(), [] {});
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        std::ofstream(path, std::ios::binary | std::ios::app)
            << "<Pid BoardSer=\"7\"/></Global></Config>";
    });

    CConfigXML store;
    const bool loaded = store.open(path);
    writer.join();
    EXPECT_TRUE(loaded);
    // Once as it was at first, once finished: never again while unchanged.
    EXPECT_EQ(2, watcher.finish());
    int pid = 0;
    EXPECT_EQ(1, store.readInt("Global", "Pid", "BoardSer", pid, 0));
    EXPECT_EQ(7, pid);
}

} // namespace
