// Root's start in both its forms, the programs' (posix::startAsRoot) and the
// scripts' (root_start in packaging/root-trust.sh): whatever state the
// caller leaves, the process that root then runs shows every signal at its
// default and none blocked, root's limits and umask, and only the allowed
// variables. The judge is a shell that the started process runs, reading the
// kernel's account of itself. Needs root, as the programs' tests do.

#include "posix/RootStart.h"
#include "tools/support/PosixSupport.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// What the started process says of itself, one line each: its blocked and
// ignored signals but the C library's own two (32 and 33, which no program
// can change), its umask, limits and environment.
constexpr const char* kProbe = R"sh(
while read -r key value; do
    case "$key" in
    SigBlk: | SigIgn:) printf '%s=%016x\n' "${key%:}" $((0x$value & ~0x180000000)) ;;
    esac
done </proc/$$/status
echo "umask=$(umask)"
echo "fsize=$(ulimit -S -f)"
echo "nofile=$(ulimit -S -n)"
echo "core=$(ulimit -S -c)"
prlimit --pid $$ --raw --noheadings --output RESOURCE,SOFT,HARD | sed 's/^/limit /'
env | sed 's/^/env /'
)sh";

enum class Form { Program, Script };

struct Inherited {
    const char* what;
    void (*leave)();  // what the caller leaves, in the child before the start
    const char* line; // a line of what the started process says
    bool said;        // whether that line is there
};

void PrintTo(const Inherited& row, std::ostream* out) {
    *out << row.what;
}

void ignore(std::initializer_list<int> signals) {
    for (const int signal : signals) {
        ::signal(signal, SIG_IGN);
    }
}

void block(std::initializer_list<int> signals) {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : signals) {
        sigaddset(&set, signal);
    }
    ::sigprocmask(SIG_BLOCK, &set, nullptr);
}

void lowerSoftLimit(int resource, rlim_t soft) {
    rlimit limit{};
    ::getrlimit(resource, &limit);
    limit.rlim_cur = soft;
    ::setrlimit(resource, &limit);
}

// The script that root_start begins, then the probe.
std::string startingScript() {
    std::ifstream rule(ROOT_TRUST_RULE);
    std::stringstream text;
    text << "#!/bin/sh\nset -e\n"
         << rule.rdbuf() << "\nroot_start_kept=HOME\n"
         << "root_start \"$0\" \"$@\"\n"
         << kProbe;
    return text.str();
}

// A script of root's: root_start, then the probe; removed with the object.
class StartingScript {
public:
    StartingScript() {
        char name[] = "/tmp/root-start.XXXXXX";
        const int fd = ::mkstemp(name);
        const std::string text = startingScript();
        if (fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size())) {
            ::fchmod(fd, 0755);
            m_path = name;
        }
        ::close(fd);
    }
    ~StartingScript() { ::unlink(m_path.c_str()); }
    StartingScript(const StartingScript&) = delete;
    StartingScript& operator=(const StartingScript&) = delete;

    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

// What the process started clean in `form` says of itself, after a caller
// with HOME=/home/u1 left its state (`leave`).
std::string startedSays(void (*leave)(), Form form) {
    const StartingScript script;
    auto output = support::makePipe();
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(output.write.get(), STDOUT_FILENO);
        ::setenv("HOME", "/home/u1", 1);
        leave();
        if (form == Form::Program) {
            posix::startAsRoot({{"HOME"}});
            ::execl("/bin/sh", "sh", "-c", kProbe, nullptr);
        } else {
            ::execl(script.path().c_str(), script.path().c_str(), nullptr);
        }
        ::_exit(127);
    }
    output.write.reset();
    const std::string said = support::readAll(output.read.get());
    EXPECT_EQ(posix::waitForExit(child), 0) << said;
    return said;
}

class RootStartTest : public ::testing::TestWithParam<std::tuple<Inherited, Form>> {
protected:
    void SetUp() override { ASSERT_EQ(::geteuid(), 0u) << "needs root"; }
};

TEST_P(RootStartTest, NothingOfTheCallersStateReachesWhatRootRuns) {
    const auto& [row, form] = GetParam();
    const std::string said = startedSays(row.leave, form);

    EXPECT_EQ(said.find(std::string(row.line) + "\n") != std::string::npos, row.said) << said;
    // Whatever the row left, the rest of the start holds too.
    for (const std::string line :
         {"umask=0022", "fsize=unlimited", "nofile=1024", "core=0", "SigBlk=0000000000000000",
          "env PATH=/usr/sbin:/usr/bin:/sbin:/bin", "env HOME=/home/u1"}) {
        EXPECT_NE(said.find(line + "\n"), std::string::npos) << line << "\n" << said;
    }
}

const Inherited kInherited[] = {
    {"IgnoredChildAndTermination",
     [] {
         ignore({SIGCHLD, SIGTERM, SIGINT, SIGHUP, SIGTSTP});
     },
     "SigIgn=0000000000000000", true},
    {"BlockedSignals",
     [] {
         block({SIGCHLD, SIGTERM, SIGINT, SIGUSR1});
     },
     "SigBlk=0000000000000000", true},
    {"SmallFileSizeLimit", [] { lowerSoftLimit(RLIMIT_FSIZE, 200 * 1024); }, "fsize=unlimited",
     true},
    {"FewOpenFiles", [] { lowerSoftLimit(RLIMIT_NOFILE, 16); }, "nofile=1024", true},
    {"CoreDumps", [] { lowerSoftLimit(RLIMIT_CORE, RLIM_INFINITY); }, "core=0", true},
    {"ClosedUmask", [] { ::umask(077); }, "umask=0022", true},
    {"OpenUmask", [] { ::umask(0); }, "umask=0022", true},
    {"ToolkitModules", [] { ::setenv("GTK_MODULES", "/home/u1/module.so", 1); },
     "env GTK_MODULES=/home/u1/module.so", false},
    {"TarOptions",
     [] { ::setenv("TAR_OPTIONS", "--checkpoint=1 --checkpoint-action=exec=/home/u1/x", 1); },
     "env TAR_OPTIONS=--checkpoint=1 --checkpoint-action=exec=/home/u1/x", false},
    {"ChecksumToolSearch", [] { ::setenv("GUESS_MD5_PATH", "/home/u1/bin", 1); },
     "env GUESS_MD5_PATH=/home/u1/bin", false},
    {"ShellStartup", [] { ::setenv("BASH_ENV", "/home/u1/startup", 1); },
     "env BASH_ENV=/home/u1/startup", false},
    {"LocaleData", [] { ::setenv("LOCPATH", "/home/u1/locale", 1); }, "env LOCPATH=/home/u1/locale",
     false},
    {"LocaleThatIsAPath", [] { ::setenv("LC_ALL", "/home/u1/locale", 1); },
     "env LC_ALL=/home/u1/locale", false},
    {"PlainLocale", [] { ::setenv("LC_MESSAGES", "de_DE.UTF-8", 1); },
     "env LC_MESSAGES=de_DE.UTF-8", true},
    {"OwnPath", [] { ::setenv("PATH", "/home/u1/bin:/usr/bin:/bin", 1); },
     "env PATH=/home/u1/bin:/usr/bin:/bin", false},
};

INSTANTIATE_TEST_SUITE_P(Table, RootStartTest,
                         ::testing::Combine(::testing::ValuesIn(kInherited),
                                            ::testing::Values(Form::Program, Form::Script)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).what) +
                                    (std::get<1>(info.param) == Form::Program ? "Program"
                                                                              : "Script");
                         });

// Both forms give root the same limits, from a caller's lowered ones.
TEST(RootStartLimitsTest, BothFormsGiveTheSameLimits) {
    const auto limits = [](Form form) {
        std::istringstream said(startedSays([] { lowerSoftLimit(RLIMIT_STACK, 64 * 1024); }, form));
        std::string listed;
        for (std::string line; std::getline(said, line);) {
            if (line.rfind("limit ", 0) == 0) {
                listed += line + '\n';
            }
        }
        return listed;
    };
    const std::string program = limits(Form::Program);

    EXPECT_NE(program.find("limit STACK 8388608 "), std::string::npos) << program;
    EXPECT_EQ(program, limits(Form::Script));
}

} // namespace
