#include "driver/DriverProcesses.h"

#include "driver/DriverIdentity.h"
#include "driver/DriverPaths.h"
#include "posix/Descriptor.h"
#include "posix/Files.h"
#include "posix/Journal.h"
#include "posix/ProcessDescriptor.h"
#include "privilege/Rights.h"
#include "privilege/protocol/HelperProtocol.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <set>
#include <string>

namespace DriverProcesses {
namespace {

using Clock = std::chrono::steady_clock;
using DriverIdentity::Verdict;

// Drivers are waited for a few at a time: a pin is a descriptor, and a run
// must not need one for every driver of the machine at once.
constexpr std::size_t kPinsAtOnce = 64;

// The ids of every process that /proc lists; none when it cannot be read whole.
std::optional<std::vector<int>> processIds() {
    const posix::Descriptor proc(::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const auto names = proc.valid() ? posix::namesInFolder(proc.get()) : std::nullopt;
    if (!names) {
        return std::nullopt;
    }
    std::vector<int> ids;
    for (const auto& name : *names) {
        char* end = nullptr;
        const long id = std::strtol(name.c_str(), &end, 10);
        if (*end == '\0' && id > 0) {
            ids.push_back(static_cast<int>(id));
        }
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

// When process `pid` started, in clock ticks since the boot (the 22nd field
// of its stat, after the name in parentheses); none when it has ended (a
// zombie, whose parent has not reaped it yet) or cannot be read.
std::optional<unsigned long long> runningSince(int pid) {
    const auto stat = posix::readRegularFile("/proc/" + std::to_string(pid) + "/stat", 4096);
    const auto nameEnd = stat ? stat->rfind(')') : std::string::npos;
    if (nameEnd == std::string::npos || nameEnd + 2 >= stat->size() ||
        (*stat)[nameEnd + 2] == 'Z' || (*stat)[nameEnd + 2] == 'X') {
        return std::nullopt;
    }
    std::size_t at = nameEnd + 1; // the blank before the third field
    for (int field = 3; field < 22 && at != std::string::npos; ++field) {
        at = stat->find(' ', at + 1);
    }
    char* end = nullptr;
    const unsigned long long ticks =
        at == std::string::npos ? 0 : std::strtoull(stat->c_str() + at + 1, &end, 10);
    return end != nullptr && end != stat->c_str() + at + 1 ? std::optional(ticks) : std::nullopt;
}

// A process as the journal names it: its owner and its program.
struct Described {
    int pid = 0;
    long long uid = -1;
    std::string user;
    std::string program;
};

Described describe(int pid) {
    Described process{pid, -1, {}, {}};
    const std::string proc = "/proc/" + std::to_string(pid);
    struct stat owner {};
    if (::stat(proc.c_str(), &owner) == 0) {
        process.uid = owner.st_uid;
        passwd entry{};
        passwd* found = nullptr;
        char names[4096];
        if (::getpwuid_r(owner.st_uid, &entry, names, sizeof names, &found) == 0 && found) {
            process.user = found->pw_name;
        }
    }
    process.program = posix::linkText(proc + "/exe");
    return process;
}

void record(const Described& process, const char* action, const char* outcome) {
    journal::Entry(
        std::string(action) + ": process " + std::to_string(process.pid) + " (" +
            (process.program.empty() ? "program not readable" : process.program) + ", user " +
            (process.user.empty() ? std::to_string(process.uid) : process.user) + "): " + outcome,
        journal::Priority::Notice)
        .field("ACTION", action)
        .field("OUTCOME", outcome)
        .field("PID", process.pid)
        .field("UID", process.uid)
        .field("USER", process.user)
        .field("EXE", process.program)
        .send();
}

// One SIGINT to each driver not yet in `signalled`, which it joins. Each is
// pinned before it is judged and signalled through the pin, which is released
// at once; one that cannot be pinned is not signalled, and the last look
// names it if it is a driver. False when the processes could not be listed.
bool interruptNew(const Sight& sight, std::set<int>* signalled) {
    const auto ids = processIds();
    for (const int pid : ids.value_or(std::vector<int>{})) {
        if (signalled->count(pid) > 0) {
            continue;
        }
        const auto process = posix::openProcess(pid);
        if (!process.valid() || sight.judge(pid) != Verdict::Driver) {
            continue;
        }
        // Described before the signal, which the driver may not outlive.
        const auto driver = describe(pid);
        if (posix::signalProcess(process, SIGINT) == 0) {
            signalled->insert(pid);
            record(driver, "signal-driver", "signalled");
        }
    }
    return ids.has_value();
}

// Waits until each of the drivers `pids` has ended or `deadline` has come.
// Each is pinned and judged again, so that an id another process has taken
// meanwhile is not waited for.
void waitForEnds(const Sight& sight, const std::vector<int>& pids, Clock::time_point deadline) {
    for (std::size_t first = 0; first < pids.size(); first += kPinsAtOnce) {
        std::vector<posix::Descriptor> pins;
        for (std::size_t i = first; i < std::min(pids.size(), first + kPinsAtOnce); ++i) {
            auto pin = posix::openProcess(pids[i]);
            if (pin.valid() && sight.judge(pids[i]) == Verdict::Driver) {
                pins.push_back(std::move(pin));
            }
        }
        std::vector<const posix::Descriptor*> waited;
        for (const auto& pin : pins) {
            waited.push_back(&pin);
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        const auto ended = posix::waitForEnds(waited, std::max(left, decltype(left)::zero()));
        if (std::find(ended.begin(), ended.end(), false) != ended.end()) {
            return; // the time is up
        }
    }
}

// Every driver that runs, and every process that may be one, as this process
// sees them.
Stopped see(const Sight& sight) {
    Stopped stopped;
    const auto ids = processIds();
    stopped.unknown = !ids || !sight.bundleKnown();
    for (const int pid : ids.value_or(std::vector<int>{})) {
        const auto verdict = sight.judge(pid);
        if (verdict == Verdict::Driver) {
            stopped.running.push_back(pid);
        } else if (verdict == Verdict::Unknown ||
                   (verdict == Verdict::Unreadable &&
                    DriverIdentity::commandLineNames(pid, DriverPaths::kDriverBundle) != false)) {
            stopped.unchecked.push_back(pid);
        }
    }
    return stopped;
}

// Why process `pid` cannot end on one SIGINT as it stands, or "" when it may
// (or cannot be looked at: the stopping will tell): a stopped process gets
// the signal only once it is continued. Whether it ignores the signal cannot
// be told from outside: one that waits for it (sigwait) gets it even so.
std::string whyItCannotEnd(int pid) {
    const auto stat =
        posix::readRegularFile("/proc/" + std::to_string(pid) + "/stat", 4096).value_or("");
    const auto afterName = stat.rfind(") ");
    const char state = afterName == std::string::npos ? '?' : stat[afterName + 2];
    if (state == 'T') {
        return "it is stopped (SIGSTOP), so the interrupt waits until it is continued";
    }
    if (state == 't') {
        return "a debugger holds it stopped, so the interrupt waits until it lets go";
    }
    return "";
}

// Whether /proc hides other users' processes from this process (hidepid):
// the first process of the namespace is always there.
bool othersHidden() {
    return ::access("/proc/1", F_OK) != 0;
}

// Whether this process may look at the program of every process: /proc may
// hide other users' processes, or show them without their programs.
bool seesEveryProcess(const Sight& sight) {
    if (othersHidden()) {
        return false;
    }
    const auto ids = processIds();
    return ids && std::none_of(ids->begin(), ids->end(), [&](int pid) {
               const auto verdict = sight.judge(pid);
               return verdict == Verdict::Unreadable || verdict == Verdict::Unknown;
           });
}

// The helper's answer about the drivers: the ids of those still running, or
// that it could not tell; none when it cannot be asked or the answer is no such.
std::optional<Stopped> askHelper(privilege::Rights* rights, std::string_view request) {
    std::string answer;
    if (privilege::routeOf(rights) != privilege::Route::ThroughHelper ||
        rights->ask({std::string(request)}, &answer) != privilege::Status::Done) {
        return std::nullopt;
    }
    Stopped stopped;
    if (answer == HelperProtocol::kUnknown) {
        stopped.unknown = true;
        return stopped;
    }
    auto running = HelperProtocol::decodeProcessIds(answer);
    if (!running) {
        return std::nullopt;
    }
    stopped.running = std::move(*running);
    return stopped;
}

// Interrupts, waits, looks once more and waits what is left of the same
// patience, then tells what still runs.
Stopped stop(const Sight& sight, std::chrono::milliseconds patience) {
    const auto deadline = Clock::now() + patience;
    std::set<int> signalled;
    bool listed = interruptNew(sight, &signalled);
    const std::vector<int> first(signalled.begin(), signalled.end());
    waitForEnds(sight, first, deadline);
    // A driver started again after the interrupt, or started meanwhile.
    listed = interruptNew(sight, &signalled) && listed;
    std::vector<int> again;
    std::set_difference(signalled.begin(), signalled.end(), first.begin(), first.end(),
                        std::back_inserter(again));
    waitForEnds(sight, again, deadline);
    auto stopped = lookVisible(sight);
    stopped.unknown = stopped.unknown || !listed;
    std::set_difference(signalled.begin(), signalled.end(), stopped.running.begin(),
                        stopped.running.end(), std::back_inserter(stopped.ended));
    return stopped;
}

} // namespace

Sight::Sight(int namedPid) : m_bundle(DriverPaths::kDriverBundle), m_namedPid(namedPid) {
    if (namedPid > 0 && DriverIdentity::judge(namedPid, true, m_bundle) == Verdict::Driver) {
        m_namedDriverStart = runningSince(namedPid);
    }
}

Verdict Sight::judge(int pid) const {
    if (pid == m_namedPid && m_namedDriverStart && runningSince(pid) == m_namedDriverStart) {
        return Verdict::Driver;
    }
    return DriverIdentity::judge(pid, pid == m_namedPid, m_bundle);
}

Stopped stopVisible(const Sight& sight, std::chrono::milliseconds patience) {
    return stop(sight, patience);
}

Stopped lookVisible(const Sight& sight) {
    const auto stopped = see(sight);
    for (const int pid : stopped.running) {
        record(describe(pid), "driver-running", "left");
    }
    for (const int pid : stopped.unchecked) {
        record(describe(pid), "possible-driver", "unchecked");
    }
    return stopped;
}

Found preview(const Sight& sight) {
    Found found{see(sight), {}};
    for (const int pid : found.seen.running) {
        if (auto reason = whyItCannotEnd(pid); !reason.empty()) {
            found.unstoppable.push_back({pid, std::move(reason)});
        }
    }
    found.seen.othersHidden = othersHidden();
    return found;
}

Drivers::Drivers(const Sight& sight, privilege::Rights* rights)
    : m_sight(sight), m_rights(rights),
      m_throughHelper(::geteuid() != 0 && !seesEveryProcess(sight)) {}

Stopped Drivers::stop(std::chrono::milliseconds patience) const {
    if (m_throughHelper) {
        if (auto stopped = askHelper(m_rights, HelperProtocol::kInterruptDrivers)) {
            return *stopped;
        }
    }
    auto stopped = stopVisible(m_sight, patience);
    stopped.othersHidden = othersHidden();
    return stopped;
}

Stopped Drivers::look() const {
    if (m_throughHelper) {
        if (auto stopped = askHelper(m_rights, HelperProtocol::kRunningDrivers)) {
            return *stopped;
        }
    }
    auto stopped = lookVisible(m_sight);
    stopped.othersHidden = othersHidden();
    return stopped;
}

} // namespace DriverProcesses
