#include "DriverProcess.h"

#include <climits>
#include <csignal>
#include <sys/pidfd.h>
#include <unistd.h>

namespace DriverProcess {
namespace {

std::string executableOf(int pid) {
    char target[PATH_MAX];
    const auto link = "/proc/" + std::to_string(pid) + "/exe";
    const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
    return length > 0 ? std::string(target, static_cast<std::size_t>(length)) : std::string();
}

} // namespace

bool interruptIfInside(int pid, const std::string& folder) {
    if (pid <= 0) {
        return false;
    }
    // The id comes from a file and may be stale. The descriptor pins one
    // process: if it is still alive after its executable was checked, the
    // check was made on that very process, and the signal reaches it alone.
    const int process = ::pidfd_open(pid, 0);
    if (process < 0) {
        return false;
    }
    const std::string executable = executableOf(pid);
    const bool inside = executable.compare(0, folder.size() + 1, folder + '/') == 0;
    const bool delivered = inside && ::pidfd_send_signal(process, 0, nullptr, 0) == 0 &&
                           ::pidfd_send_signal(process, SIGINT, nullptr, 0) == 0;
    ::close(process);
    return delivered;
}

} // namespace DriverProcess
