#include "driver/DriverPackage.h"

#include "driver/DriverPaths.h"
#include "posix/Descriptor.h"
#include "posix/Files.h"
#include "posix/Spawn.h"
#include "privilege/protocol/HelperProtocol.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace {

// "want flag state", as "install ok installed"; far longer is no status.
constexpr std::size_t kMaxStatus = 256;
// dpkg-query's exit status when it finds no package of the name.
constexpr int kNoSuchPackage = 1;

// What dpkg-query says of the package: its status, with the query's exit status.
struct Query {
    std::string status;
    int exitStatus = -1; // -1: it could not be run, read whole or waited for
};

Query queryPackage() {
    int ends[2];
    if (::access(DriverPaths::kPackageQueryTool, X_OK) != 0 || ::pipe2(ends, O_CLOEXEC) != 0) {
        return {};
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
    Query answer;
    const bool whole = query > 0 && posix::appendAll(reading.get(), kMaxStatus, answer.status);
    // A query that says more than a status must not block on a full pipe.
    reading.reset();
    const int ended = query > 0 ? posix::waitForExit(query) : -1;
    answer.exitStatus = whole ? ended : -1;
    return answer;
}

// Whether a status that dpkg-query printed ("install ok installed") has the
// package's files on the machine.
bool hasFiles(const std::string& status) {
    const auto end = status.find_last_not_of(" \n");
    if (end == std::string::npos) {
        return false;
    }
    const std::string trimmed = status.substr(0, end + 1);
    // The last word; the whole text when it has one word.
    const std::string state = trimmed.substr(trimmed.rfind(' ') + 1);
    return state != "not-installed" && state != "config-files";
}

} // namespace

namespace DriverPackage {

posix::Answer ownsInstall() {
    if (::access(DriverPaths::kPackageMark, F_OK) != 0) {
        return posix::Answer::No;
    }
    const Query query = queryPackage();
    switch (query.exitStatus) {
    case 0:
        return hasFiles(query.status) ? posix::Answer::Yes : posix::Answer::No;
    case kNoSuchPackage:
        return posix::Answer::No;
    default:
        return posix::Answer::Unknown;
    }
}

std::string unknownOwner() {
    return std::string("no answer from ") + DriverPaths::kPackageQueryTool +
           " whether the package " + DriverPaths::kPackageName + " owns " +
           DriverPaths::kInstallFolder + ", though its mark " + DriverPaths::kPackageMark +
           " is there";
}

privilege::Status startPurge(privilege::Rights* rights, pid_t* child) {
    if (rights == nullptr) {
        return privilege::Status::Denied;
    }
    return rights->runAsRoot(DriverPaths::packagePurgeCommand(),
                             {std::string(HelperProtocol::kPurgePackage)}, child);
}

} // namespace DriverPackage
