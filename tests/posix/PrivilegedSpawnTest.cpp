// The environment that a privileged program really gets, as /usr/bin/env
// started through spawnPrivileged prints it: whatever this process has, only
// the system's PATH and plain locale names reach it; and how it starts.

#include "posix/Spawn.h"
#include "tools/support/PosixSupport.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

struct Variable {
    const char* name;
    const char* value;
    // Whether exactly this value arrives. PATH is false because the child gets a PATH of its own,
    // not the row's.
    bool passed;
};

void PrintTo(const Variable& row, std::ostream* out) {
    *out << row.name << '=' << row.value;
}

// Sets the row's variable for one test and puts back what was there.
class PrivilegedSpawnTest : public testing::TestWithParam<Variable> {
protected:
    void SetUp() override {
        const char* before = std::getenv(GetParam().name);
        // The value is copied because setenv may invalidate what getenv returned. Null means
        // unset, which stays distinct from set but empty, so TearDown can restore either.
        m_before = before == nullptr ? nullptr : std::make_unique<std::string>(before);
        ASSERT_EQ(::setenv(GetParam().name, GetParam().value, 1), 0);
    }
    // This runs even when the assertion in SetUp fails; m_before is already filled by then.
    void TearDown() override {
        if (m_before) {
            ::setenv(GetParam().name, m_before->c_str(), 1);
        } else {
            ::unsetenv(GetParam().name);
        }
    }

private:
    std::unique_ptr<std::string> m_before;
};

// What env prints for the variables that this process has now.
std::string childEnvironment() {
    auto pipe = support::makePipe();
    posix::SpawnOptions options;
    // The pipe's write end becomes the child's standard output.
    options.descriptors = {{pipe.write.get(), STDOUT_FILENO}};
    const pid_t child = posix::spawnPrivileged({"/usr/bin/env"}, options);
    // The parent's write end must be closed before reading, since a pipe reports its end only when
    // no writer is left; otherwise the read would wait forever.
    pipe.write.reset();
    // Reading comes before waiting: a child whose output filled the pipe would block in its write
    // and never exit.
    const std::string printed = support::readAll(pipe.read.get());
    EXPECT_EQ(posix::waitForExit(child), 0);
    return printed;
}

TEST_P(PrivilegedSpawnTest, OnlyTheFixedPathAndPlainLocaleNamesReachTheProgram) {
    const Variable& row = GetParam();
    const std::string printed = childEnvironment();

    // The newline makes the value match to its end, so a longer value that only begins with the
    // row's does not count.
    const std::string line = std::string(row.name) + '=' + row.value + '\n';
    // One comparison covers both directions: a row to be passed must be found, and a row to be
    // held back must be absent.
    EXPECT_EQ(printed.find(line) != std::string::npos, row.passed) << printed;
    EXPECT_NE(printed.find("PATH=/usr/sbin:/usr/bin:/sbin:/bin\n"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("HOME="), std::string::npos) << printed;
}

// A tool started with privileges has every signal at its default, none
// blocked, and a session of its own, without this process's terminal or job:
// a ctrl-z typed there does not stop it.
TEST(PrivilegedSpawnStartTest, ToolsStartCleanInASessionOfTheirOwn) {
    struct sigaction ignoring {};
    ignoring.sa_handler = SIG_IGN;
    struct sigaction before {};
    ::sigaction(SIGTERM, &ignoring, &before);
    sigset_t usr1, mask;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    ::sigprocmask(SIG_BLOCK, &usr1, &mask);
    auto pipe = support::makePipe();
    posix::SpawnOptions options;
    options.descriptors = {{pipe.write.get(), STDOUT_FILENO}};
    const pid_t child = posix::spawnPrivileged(
        {"/bin/sh", "-c",
         "while read -r key mask; do case $key in SigBlk: | SigIgn:) "
         "printf '%s%016x\\n' $key $((0x$mask & ~0x180000000));; esac; done </proc/$$/status; "
         "read -r stat </proc/$$/stat; set -- $stat; "
         "[ \"$6\" = $$ ] && echo own-session; [ \"$7\" = 0 ] && echo no-terminal"},
        options);
    pipe.write.reset();
    const std::string printed = support::readAll(pipe.read.get());
    ::sigaction(SIGTERM, &before, nullptr);
    ::sigprocmask(SIG_SETMASK, &mask, nullptr);

    EXPECT_EQ(posix::waitForExit(child), 0) << printed;
    // The C library's own two signals (32 and 33) are left out: no program can change them.
    EXPECT_NE(printed.find("SigBlk:0000000000000000\nSigIgn:0000000000000000\n"), std::string::npos)
        << printed;
    EXPECT_NE(printed.find("own-session\nno-terminal\n"), std::string::npos) << printed;
}

// For locale variables the value decides as well as the name: "sr_RS@latin" and "de:en" pass,
// while LC_ALL and LC_CTYPE are dropped when they hold a path. LOCPATH and the loader's and dpkg's
// variables are dropped.
INSTANTIATE_TEST_SUITE_P(Table, PrivilegedSpawnTest,
                         testing::Values(Variable{"LANG", "de_DE.UTF-8", true},
                                         Variable{"LANGUAGE", "de:en", true},
                                         Variable{"LC_MESSAGES", "sr_RS@latin", true},
                                         Variable{"LC_ALL", "/home/u1/locale", false},
                                         Variable{"LC_CTYPE", "../../tmp/x", false},
                                         Variable{"DPKG_ADMINDIR", "/home/u1/dpkg", false},
                                         Variable{"DPKG_ROOT", "/home/u1/root", false},
                                         Variable{"LD_PRELOAD", "/home/u1/hook.so", false},
                                         Variable{"LOCPATH", "/home/u1/locale", false},
                                         Variable{"PATH", "/home/u1/bin:/usr/bin", false}),
                         [](const testing::TestParamInfo<Variable>& info) {
                             // Test names must be unique and hold only letters, digits and
                             // underscores, so a second row for the same variable would need
                             // another name.
                             return std::string(info.param.name);
                         });

} // namespace
