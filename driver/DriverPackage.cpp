#include "driver/DriverPackage.h"

#include "driver/DriverPaths.h"
#include "posix/Descriptor.h"
#include "posix/Files.h"
#include "posix/Spawn.h"
#include "privilege/protocol/HelperProtocol.h"

#include <fcntl.h>
#include <unistd.h>

#include <optional>
#include <string>

namespace {

// "want flag state", as "install ok installed"; far longer is no status.
constexpr std::size_t kMaxStatus = 256;

// dpkg's status of the package, or none when dpkg knows no such package or
// could not be asked.
std::optional<std::string> packageStatus() {
    if (::access(DriverPaths::kPackageMark, F_OK) != 0 ||
        ::access(DriverPaths::kPackageQueryTool, X_OK) != 0) {
        return std::nullopt;
    }
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        return std::nullopt;
    }
    posix::Descriptor reading(ends[0]);
    posix::Descriptor writing(ends[1]);
    const posix::Descriptor nothing(::open("/dev/null", O_RDWR | O_CLOEXEC));
    posix::SpawnOptions options;
    options.descriptors = {{nothing.get(), STDIN_FILENO},
                           {writing.get(), STDOUT_FILENO},
                           {nothing.get(), STDERR_FILENO}};
    const pid_t query =
        nothing.valid()
            ? posix::spawnPrivileged({DriverPaths::kPackageQueryTool, "--show",
                                      "--showformat=${Status}", DriverPaths::kPackageName},
                                     options)
            : -1;
    writing.reset();
    std::string status;
    const bool whole = query > 0 && posix::appendAll(reading.get(), kMaxStatus, status);
    // A query that says more than a status must not block on a full pipe.
    reading.reset();
    const bool known = query > 0 && posix::waitForExit(query) == 0;
    return whole && known ? std::optional<std::string>(status) : std::nullopt;
}

} // namespace

namespace DriverPackage {

bool ownsInstall() {
    const auto status = packageStatus();
    if (!status) {
        return false;
    }
    const auto end = status->find_last_not_of(" \n");
    if (end == std::string::npos) {
        return false;
    }
    const std::string trimmed = status->substr(0, end + 1);
    // The last word; the whole text when it has one word.
    const std::string state = trimmed.substr(trimmed.rfind(' ') + 1);
    return state != "not-installed" && state != "config-files";
}

privilege::Status startPurge(privilege::Rights* rights, pid_t* child) {
    if (rights == nullptr) {
        return privilege::Status::Denied;
    }
    return rights->runAsRoot(DriverPaths::packagePurgeCommand(),
                             {std::string(HelperProtocol::kPurgePackage)}, child);
}

} // namespace DriverPackage
