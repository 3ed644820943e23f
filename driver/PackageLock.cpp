#include "driver/PackageLock.h"

#include "posix/Descriptor.h"
#include "posix/Files.h"
#include "posix/ToolOutput.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

namespace PackageLock {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kLookEvery{250};
constexpr const char* kAptConfig = "/usr/bin/apt-config";

// dpkg's own folder, as apt finds it: that of the status file of apt's
// configuration ("STATUS='/var/lib/dpkg/status'"); none when apt cannot tell.
std::optional<std::string> dpkgFolder() {
    const std::string prefix = "STATUS='";
    const auto said =
        posix::privilegedAnswer({kAptConfig, "shell", "STATUS", "Dir::State::status/f"}, 4096);
    if (!said || said->rfind(prefix, 0) != 0) {
        return std::nullopt;
    }
    const auto end = said->find('\'', prefix.size());
    const std::string status =
        end == std::string::npos ? std::string() : said->substr(prefix.size(), end - prefix.size());
    const auto slash = status.rfind('/');
    if (status.empty() || status.front() != '/' || slash == 0 || slash == std::string::npos) {
        return std::nullopt;
    }
    return status.substr(0, slash);
}

// "process 12 (apt-get)": the holder as its /proc entry names it.
std::string processNamed(int pid) {
    if (pid <= 0) {
        return "a process that this one cannot see";
    }
    auto name = posix::readRegularFile("/proc/" + std::to_string(pid) + "/comm", 64).value_or("");
    if (!name.empty() && name.back() == '\n') {
        name.pop_back();
    }
    return "process " + std::to_string(pid) + (name.empty() ? "" : " (" + name + ")");
}

std::optional<Held> heldAt(const std::string& lock) {
    const posix::Descriptor fd(::open(lock.c_str(), O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
    if (!fd.valid()) {
        // No lock file: no package manager has run yet, and dpkg makes it.
        return errno == ENOENT
                   ? std::nullopt
                   : std::optional<Held>(
                         Held{lock, 0, std::string("cannot be opened: ") + std::strerror(errno)});
    }
    struct flock query {};
    query.l_type = F_WRLCK;
    query.l_whence = SEEK_SET;
    if (::fcntl(fd.get(), F_GETLK, &query) != 0) {
        return Held{lock, 0, std::string("cannot be asked about: ") + std::strerror(errno)};
    }
    if (query.l_type == F_UNLCK) {
        return std::nullopt;
    }
    return Held{lock, query.l_pid > 0 ? query.l_pid : 0, "held by " + processNamed(query.l_pid)};
}

} // namespace

std::optional<Held> held() {
    const auto folder = dpkgFolder();
    if (!folder) {
        return std::nullopt;
    }
    auto frontend = heldAt(*folder + "/lock-frontend");
    return frontend ? frontend : heldAt(*folder + "/lock");
}

std::optional<Held> waitUntilFree(std::chrono::milliseconds patience) {
    const auto deadline = Clock::now() + patience;
    auto lock = held();
    if (!lock) {
        return std::nullopt;
    }
    std::fprintf(
        stderr, "%s: waiting for another package manager: %s is %s; at most %lld s\n",
        program_invocation_short_name, lock->lock.c_str(), lock->why.c_str(),
        static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(patience).count()));
    std::fflush(stderr);
    while (lock && Clock::now() < deadline) {
        std::this_thread::sleep_for(kLookEvery);
        lock = held();
    }
    return lock;
}

} // namespace PackageLock
