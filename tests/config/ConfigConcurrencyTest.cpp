// Instances on different threads share one file.

#include "config/CConfigXML.h"
#include "tests/config/ConfigTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Also the value of a thread's last write, since rounds count from 1; the final check looks for
// it.
constexpr int kRounds = 50;

TEST(Concurrency, TwoThreadsOpeningAndSavingKeepTheFileWhole) {
    testsupport::TempDir folder;
    const std::string path = folder / "config.xml";
    writeFile(path, "<Config><Global><Pid BoardSer=\"0\"/></Global></Config>");
    std::atomic<int> failedOpens{0};

    auto writer = [&](const char* attribute) {
        for (int round = 1; round <= kRounds; ++round) {
            // A fresh store each round, so a save starts from what the file held at that open, not
            // from this thread's previous round.
            CConfigXML store;
            if (!store.open(path)) {
                ++failedOpens;
                // The round is skipped because nothing was loaded to change and save; the count
                // fails the test after the joins.
                continue;
            }
            store.writeInt("Global", "Pid", attribute, round);
            store.save();
        }
    };
    std::thread first(writer, "First");
    std::thread second(writer, "Second");
    first.join();
    second.join();

    EXPECT_EQ(0, failedOpens.load());
    CConfigXML store;
    ASSERT_TRUE(store.open(path));
    int first_last = 0;
    int second_last = 0;
    EXPECT_EQ(1, store.readInt("Global", "Pid", "First", first_last, 0));
    EXPECT_EQ(1, store.readInt("Global", "Pid", "Second", second_last, 0));
    // Saves replace the whole file, so one thread's last round may overwrite the other's.
    EXPECT_TRUE(first_last == kRounds || second_last == kRounds);
    // Only config.xml may remain: a temporary file left by a save would make this two.
    EXPECT_EQ(1u, testsupport::listFolder(folder.path()).size());
}

} // namespace
