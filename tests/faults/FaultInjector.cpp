// Runs a command with every process it starts traced (ptrace) and counts the
// system calls of the whole tree, one count for all of them, so that a fault
// lands at the k-th call of the run wherever it is made:
//
//   fault-inject [--count FILE] [--kill K | --fail NAMES ERRNO K | --kill-on NAMES K] [--tree]
//                [--crashes FILE] -- COMMAND [ARG]...
//
//   --kill K             SIGKILL the process that makes the tree's K-th system call, before it
//                        is made
//   --kill-on NAMES K    the same at the K-th call among NAMES (comma-separated system call
//                        names, as <asm/unistd_64.h> has them)
//   --fail NAMES ERRNO K the K-th call among NAMES is not made and returns -ERRNO (a name
//                        such as EIO or a number)
//   --tree               a kill ends every traced process at once, as a power cut would
//   --count FILE         write "name count" for each kind of call the tree made
//   --crashes FILE       write one line for each traced process that a signal ended which
//                        this program did not send: "SIGNAL PROGRAM"
//
// Ends with the command's status (128 + the signal when a signal ended it).
// x86-64 only.

#include "tests/faults/SyscallNames.h"

#include <signal.h>
#include <sys/ptrace.h>
#include <sys/reg.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#if !defined(__x86_64__)
#error "fault-inject knows the registers of x86-64 only"
#endif

namespace {

enum class Action { None, Kill, Fail };

struct Options {
    Action action = Action::None;
    std::set<long> kinds; // empty: every kind
    int error = 0;
    long at = 0; // the 1-based count at which the fault comes
    bool tree = false;
    std::string countFile;
    std::string crashFile;
    std::vector<char*> command;
};

[[noreturn]] void usage() {
    std::fprintf(stderr, "usage: fault-inject [--count FILE] [--kill K | --fail NAMES ERRNO K | "
                         "--kill-on NAMES K] [--tree] [--crashes FILE] -- COMMAND...\n");
    std::exit(125);
}

std::set<long> kindsOf(const std::string& names) {
    std::set<long> kinds;
    std::size_t start = 0;
    while (start <= names.size()) {
        const std::size_t end = std::min(names.find(',', start), names.size());
        const std::string name = names.substr(start, end - start);
        const long number = syscallNumber(name);
        if (number < 0) {
            std::fprintf(stderr, "fault-inject: no system call named %s\n", name.c_str());
            std::exit(125);
        }
        kinds.insert(number);
        start = end + 1;
    }
    return kinds;
}

int errorOf(const std::string& name) {
    static const std::map<std::string, int> known{
        {"EIO", EIO},       {"ENOSPC", ENOSPC}, {"EACCES", EACCES}, {"EINTR", EINTR},
        {"ENOMEM", ENOMEM}, {"EPERM", EPERM},   {"EROFS", EROFS},   {"EMFILE", EMFILE},
        {"ENOENT", ENOENT}, {"EAGAIN", EAGAIN}, {"EBUSY", EBUSY},   {"EEXIST", EEXIST}};
    const auto found = known.find(name);
    return found != known.end() ? found->second : std::atoi(name.c_str());
}

Options parse(int argc, char** argv) {
    Options options;
    int i = 1;
    const auto next = [&]() -> std::string {
        if (i + 1 >= argc) {
            usage();
        }
        return argv[++i];
    };
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        const std::string option = argv[i];
        if (option == "--kill") {
            options.action = Action::Kill;
            options.at = std::atol(next().c_str());
        } else if (option == "--kill-on") {
            options.action = Action::Kill;
            options.kinds = kindsOf(next());
            options.at = std::atol(next().c_str());
        } else if (option == "--fail") {
            options.action = Action::Fail;
            options.kinds = kindsOf(next());
            options.error = errorOf(next());
            options.at = std::atol(next().c_str());
        } else if (option == "--tree") {
            options.tree = true;
        } else if (option == "--count") {
            options.countFile = next();
        } else if (option == "--crashes") {
            options.crashFile = next();
        } else {
            usage();
        }
    }
    if (i + 1 >= argc || (options.action != Action::None && options.at <= 0)) {
        usage();
    }
    options.command.assign(argv + i + 1, argv + argc);
    options.command.push_back(nullptr);
    return options;
}

// What is known of one traced process.
struct Tracee {
    bool inSyscall = false;
    int pendingError = 0; // the error its current call returns, when one is injected
    bool killedHere = false;
    std::string program;
};

class Tracer {
public:
    explicit Tracer(const Options& options) : m_options(options) {}

    int run() {
        const pid_t child = ::fork();
        if (child < 0) {
            std::perror("fault-inject: fork");
            return 125;
        }
        if (child == 0) {
            ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
            ::raise(SIGSTOP);
            ::execvp(m_options.command[0], m_options.command.data());
            std::perror("fault-inject: exec");
            std::_Exit(127);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        ::ptrace(PTRACE_SETOPTIONS, child, nullptr,
                 PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACEFORK | PTRACE_O_TRACEVFORK |
                     PTRACE_O_TRACECLONE | PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL);
        m_tracees[child];
        ::ptrace(PTRACE_SYSCALL, child, nullptr, nullptr);
        const int result = loop(child);
        writeReports();
        return result;
    }

private:
    int loop(pid_t first) {
        int result = 125;
        while (!m_tracees.empty()) {
            int status = 0;
            const pid_t pid = ::waitpid(-1, &status, __WALL);
            if (pid < 0) {
                if (errno == EINTR) {
                    continue;
                }
                break;
            }
            if (WIFEXITED(status) || WIFSIGNALED(status)) {
                ended(pid, status);
                if (pid == first) {
                    result = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                }
                continue;
            }
            if (!WIFSTOPPED(status)) {
                continue;
            }
            // A process met before its parent's event stop is a new one too.
            auto& tracee = m_tracees[pid];
            const int signal = WSTOPSIG(status);
            const int event = status >> 16;
            int deliver = 0;
            if (signal == (SIGTRAP | 0x80)) {
                syscallStop(pid, tracee);
            } else if (event == PTRACE_EVENT_EXEC) {
                tracee.program = readProgram(pid);
            } else if (event != 0 || signal == SIGSTOP || isGroupStop(pid)) {
                // An event of fork, vfork or clone, a new process's first
                // stop, or a process stopping after a stop signal.
            } else {
                deliver = signal;
            }
            ::ptrace(PTRACE_SYSCALL, pid, nullptr, reinterpret_cast<void*>(deliver));
        }
        return result;
    }

    // A stop that delivers no signal: the tracee has no signal's details then.
    static bool isGroupStop(pid_t pid) {
        siginfo_t info{};
        return ::ptrace(PTRACE_GETSIGINFO, pid, nullptr, &info) != 0 && errno == EINVAL;
    }

    static std::string readProgram(pid_t pid) {
        char path[4096];
        const std::string link = "/proc/" + std::to_string(pid) + "/exe";
        const ssize_t length = ::readlink(link.c_str(), path, sizeof path - 1);
        return length > 0 ? std::string(path, static_cast<std::size_t>(length)) : std::string();
    }

    void syscallStop(pid_t pid, Tracee& tracee) {
        user_regs_struct regs{};
        ::ptrace(PTRACE_GETREGS, pid, nullptr, &regs);
        if (tracee.inSyscall) {
            tracee.inSyscall = false;
            if (tracee.pendingError != 0) {
                regs.rax =
                    static_cast<unsigned long long>(-static_cast<long long>(tracee.pendingError));
                ::ptrace(PTRACE_SETREGS, pid, nullptr, &regs);
                tracee.pendingError = 0;
            }
            return;
        }
        tracee.inSyscall = true;
        const long number = static_cast<long>(regs.orig_rax);
        ++m_counts[number];
        const bool counted = m_options.kinds.empty() || m_options.kinds.count(number) > 0;
        if (m_options.action == Action::None || !counted || ++m_seen != m_options.at) {
            return;
        }
        regs.orig_rax = static_cast<unsigned long long>(-1); // the call is not made
        ::ptrace(PTRACE_SETREGS, pid, nullptr, &regs);
        if (m_options.action == Action::Fail) {
            tracee.pendingError = m_options.error;
            return;
        }
        if (m_options.tree) {
            for (auto& [other, state] : m_tracees) {
                state.killedHere = true;
                ::kill(other, SIGKILL);
            }
        } else {
            tracee.killedHere = true;
            ::kill(pid, SIGKILL);
        }
    }

    void ended(pid_t pid, int status) {
        const auto found = m_tracees.find(pid);
        if (found == m_tracees.end()) {
            return;
        }
        if (WIFSIGNALED(status) && !(found->second.killedHere && WTERMSIG(status) == SIGKILL)) {
            const int signal = WTERMSIG(status);
            // A signal that a run sends on purpose to a process of its own.
            if (signal != SIGINT && signal != SIGTERM && signal != SIGHUP && signal != SIGPIPE &&
                signal != SIGKILL) {
                m_crashes.push_back(std::string(strsignal(signal)) + " " + found->second.program);
            }
        }
        m_tracees.erase(found);
    }

    void writeReports() const {
        if (!m_options.countFile.empty()) {
            if (FILE* out = std::fopen(m_options.countFile.c_str(), "w")) {
                for (const auto& [number, count] : m_counts) {
                    std::fprintf(out, "%s %ld\n", syscallName(number).c_str(), count);
                }
                std::fclose(out);
            }
        }
        if (!m_options.crashFile.empty()) {
            if (FILE* out = std::fopen(m_options.crashFile.c_str(), "w")) {
                for (const auto& crash : m_crashes) {
                    std::fprintf(out, "%s\n", crash.c_str());
                }
                std::fclose(out);
            }
        }
    }

    const Options& m_options;
    std::map<pid_t, Tracee> m_tracees;
    std::map<long, long> m_counts;
    long m_seen = 0;
    std::vector<std::string> m_crashes;
};

} // namespace

int main(int argc, char** argv) {
    const Options options = parse(argc, argv);
    Tracer tracer(options);
    return tracer.run();
}
