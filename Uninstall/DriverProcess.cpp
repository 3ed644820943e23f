#include "DriverProcess.h"

#include "Descriptor.h"
#include "Eintr.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <poll.h>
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

// A process descriptor becomes readable when its process has ended.
bool endsWithin(int process, std::chrono::milliseconds patience) {
    using std::chrono::milliseconds;
    const auto deadline = std::chrono::steady_clock::now() + patience;
    pollfd watch{process, POLLIN, 0};
    // The time left is measured again after an interruption.
    return posix::retryOnEintr([&] {
               const auto left =
                   std::chrono::ceil<milliseconds>(deadline - std::chrono::steady_clock::now())
                       .count();
               return ::poll(&watch, 1, static_cast<int>(std::max<milliseconds::rep>(left, 0)));
           }) > 0;
}

std::string executableOf(int pid) {
    char target[PATH_MAX];
    const auto link = "/proc/" + std::to_string(pid) + "/exe";
    const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
    return length > 0 ? std::string(target, static_cast<std::size_t>(length)) : std::string();
}

} // namespace

Stop interruptIfInside(int pid, const std::string& folder, std::chrono::milliseconds patience) {
    if (pid <= 0) {
        return Stop::NotSignalled;
    }
    // The id comes from a file and may be stale. The descriptor pins one
    // process: if it is still alive after its executable was checked, the
    // check was made on that very process, and the signal reaches it alone.
    const posix::Descriptor process(openProcess(pid));
    if (!process.valid()) {
        return Stop::NotSignalled;
    }
    const std::string executable = executableOf(pid);
    const bool inside = executable.compare(0, folder.size() + 1, folder + '/') == 0;
    Stop stop = Stop::NotSignalled;
    if (inside && signalProcess(process.get(), 0) && signalProcess(process.get(), SIGINT)) {
        stop = endsWithin(process.get(), patience) ? Stop::Ended : Stop::StillRunning;
    }
    return stop;
}

} // namespace DriverProcess
