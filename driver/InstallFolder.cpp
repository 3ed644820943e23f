#include "driver/InstallFolder.h"

#include "driver/DriverPaths.h"
#include "posix/RootTrust.h"

#include <sys/stat.h>
#include <unistd.h>

namespace InstallFolder {

std::optional<std::string> distrust() {
    if (::geteuid() != 0) {
        return std::nullopt;
    }
    return posix::untrustedByRoot(DriverPaths::kInstallFolder);
}

std::optional<std::string> distrustOfWhatIsThere() {
    struct stat info {};
    if (::lstat(DriverPaths::kInstallFolder, &info) != 0) {
        return std::nullopt;
    }
    return distrust();
}

} // namespace InstallFolder
