#include "DriverProcess.h"

#include <climits>
#include <csignal>
#include <sys/syscall.h>
#include <unistd.h>

namespace DriverProcess {
namespace {

// Process descriptors through the system calls themselves: <sys/pidfd.h>
// declared its functions without C linkage in some bookworm patch levels of
// the C library, so a C++ program linked against them only on the updated
// ones. The call numbers come from the kernel headers and never change.
int openProcess(int pid) {
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0u));
}

bool signalProcess(int process, int signal) {
    return ::syscall(SYS_pidfd_send_signal, process, signal, nullptr, 0u) == 0;
}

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
    const int process = openProcess(pid);
    if (process < 0) {
        return false;
    }
    const std::string executable = executableOf(pid);
    const bool inside = executable.compare(0, folder.size() + 1, folder + '/') == 0;
    const bool delivered = inside && signalProcess(process, 0) && signalProcess(process, SIGINT);
    ::close(process);
    return delivered;
}

} // namespace DriverProcess
