#include "posix/ProcessDescriptor.h"

#include "posix/Eintr.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace posix {

// Through the system calls themselves: <sys/pidfd.h> declared its functions
// without C linkage in some bookworm patch levels of the C library, so a C++
// program linked against them only on the updated ones. The call numbers come
// from the kernel headers and never change.
Descriptor openProcess(int pid) {
    return Descriptor(pid > 0 ? static_cast<int>(::syscall(SYS_pidfd_open, pid, 0u)) : -1);
}

int signalProcess(const Descriptor& process, int signal) {
    return ::syscall(SYS_pidfd_send_signal, process.get(), signal, nullptr, 0u) == 0 ? 0 : errno;
}

// A process descriptor becomes readable when its process has ended.
std::vector<bool> waitForEnds(const std::vector<const Descriptor*>& processes,
                              std::chrono::milliseconds patience) {
    using std::chrono::milliseconds;
    const auto deadline = std::chrono::steady_clock::now() + patience;
    std::vector<pollfd> watches;
    for (const auto* process : processes) {
        watches.push_back({process->get(), POLLIN, 0});
    }
    std::vector<bool> ended(processes.size(), false);
    auto running = processes.size();
    while (running > 0) {
        // The time left is measured again after an interruption.
        const int ready = retryOnEintr([&] {
            const auto left =
                std::chrono::ceil<milliseconds>(deadline - std::chrono::steady_clock::now());
            return ::poll(watches.data(), watches.size(),
                          static_cast<int>(std::max<milliseconds::rep>(left.count(), 0)));
        });
        if (ready <= 0) {
            break;
        }
        for (std::size_t i = 0; i < watches.size(); ++i) {
            if (watches[i].revents != 0 && !ended[i]) {
                ended[i] = true;
                watches[i].fd = -1; // poll passes over negative descriptors
                --running;
            }
        }
    }
    return ended;
}

} // namespace posix
