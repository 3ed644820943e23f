/*
 * Sends SIGINT to the running driver processes and returns the ids of those that outlast the wait.
 * interruptAll goes through the ids in /proc, and interruptIfDriver opens, judges and signals each
 * one, turning to the helper where permission is lacking. The descriptors of the processes reached
 * are kept until the end, so the wait is on those processes and not on their numbers.
 */
#include "DriverProcesses.h"

#include "Descriptor.h"
#include "DriverIdentity.h"
#include "DriverPaths.h"
#include "Files.h"
#include "HelperProtocol.h"
#include "Privileges.h"
#include "ProcessDescriptor.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>

namespace DriverProcesses {
namespace {

using DriverIdentity::Verdict;

// A name such as "self" stops strtol before its end and is dropped, while "1234" is kept. An
// unreadable /proc gives an empty list.
std::vector<int> processIds() {
    std::vector<int> ids;
    const posix::Descriptor proc(::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const auto names = proc.valid() ? posix::namesInFolder(proc.get()) : std::nullopt;
    for (const auto& name : names.value_or(std::vector<std::string>{})) {
        char* end = nullptr;
        const long id = std::strtol(name.c_str(), &end, 10);
        if (*end == '\0' && id > 0) {
            ids.push_back(static_cast<int>(id));
        }
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Another user's process: the helper judges it again as root and signals it.
bool interruptThroughHelper(int pid, bool named, AuthorizationRef authorization) {
    // Direct means this process is root already, so the helper could do no more than it can.
    if (Privileges::changeRoute(authorization) != Privileges::Route::ThroughHelper) {
        return false;
    }
    std::vector<std::string> request{std::string(HelperProtocol::kInterrupt), std::to_string(pid)};
    if (named) {
        request.emplace_back(HelperProtocol::kNamed);
    }
    std::string answer;
    return Privileges::requestHelper(authorization, request, &answer) == noErr;
}

// The pin of process `pid` when it is a driver and SIGINT has reached it.
std::optional<posix::Descriptor> interruptIfDriver(int pid, bool named,
                                                   const DriverIdentity::BundleFiles& bundle,
                                                   AuthorizationRef authorization) {
    auto process = posix::openProcess(pid);
    const auto verdict =
        process.valid() ? DriverIdentity::judge(pid, named, bundle) : Verdict::NotDriver;
    if (verdict == Verdict::NotDriver) {
        return std::nullopt;
    }
    // A process that could not be judged is not signalled from here; EPERM passes it to the helper
    // below.
    const int error = verdict == Verdict::Driver ? posix::signalProcess(process, SIGINT) : EPERM;
    if (error == 0 || (error == EPERM && interruptThroughHelper(pid, named, authorization))) {
        return process;
    }
    return std::nullopt;
}

} // namespace

std::vector<int> interruptAll(int namedPid, std::chrono::milliseconds patience,
                              AuthorizationRef authorization) {
    const DriverIdentity::BundleFiles bundle(DriverPaths::kDriverBundle);
    if (bundle.empty()) {
        return {};
    }
    std::vector<int> ids;
    std::vector<posix::Descriptor> pins;
    for (const int pid : processIds()) {
        // Only the process the caller named can also count by the script it runs.
        if (auto pin = interruptIfDriver(pid, pid == namedPid, bundle, authorization)) {
            ids.push_back(pid);
            pins.push_back(std::move(*pin));
        }
    }
    // Taken once pins is complete: growing the vector could move its elements and leave these
    // pointers dangling.
    std::vector<const posix::Descriptor*> waited;
    for (const auto& pin : pins) {
        waited.push_back(&pin);
    }
    const auto ended = posix::waitForEnds(waited, patience);
    std::vector<int> running;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (!ended[i]) {
            running.push_back(ids[i]);
        }
    }
    return running;
}

} // namespace DriverProcesses
