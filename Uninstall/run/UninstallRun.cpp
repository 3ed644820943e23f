#include "Uninstall/run/UninstallRun.h"

#include "Uninstall/run/AppController.h"
#include "Uninstall/run/OutcomeReport.h"
#include "Uninstall/run/UserFiles.h"
#include "config/DriverRecord.h"
#include "driver/DriverPaths.h"
#include "driver/InstallFolder.h"

#include <unistd.h>

#include <cstdio>

namespace {

// Whether the working directory is the install folder, against which the
// configuration and the catalogues are read.
bool g_inInstallFolder = false;

int readDriverPid() {
    return g_inInstallFolder ? recordedDriverPid(DriverPaths::kConfigFile) : 0;
}

} // namespace

void enterInstallFolder() {
    if (const auto why = InstallFolder::distrust()) {
        if (const auto told = InstallFolder::distrustOfWhatIsThere()) {
            std::fprintf(stderr,
                         "Uninstall: running as root, the install folder is neither read nor "
                         "removed: %s\n",
                         told->c_str());
        }
        // Nothing relative is then read from a folder of the caller's either.
        if (::chdir("/") != 0) {
            std::perror("Uninstall: cannot leave the current folder");
        }
        return;
    }
    // A missing folder is not reported: the run and the texts go on without it.
    g_inInstallFolder = ::chdir(DriverPaths::kInstallFolder) == 0;
}

bool inInstallFolder() {
    return g_inInstallFolder;
}

UninstallOutcome runUninstall(const char* way, Changes changes) {
    const int pid = readDriverPid();
    AppController controller;
    const auto outcome = controller.UninstallProgress(pid, changes);
    if (changes == Changes::Make) {
        recordOutcome(outcome, way);
    }
    return outcome;
}

UninstallOutcome runSystemOnly(bool keepItems, Changes changes) {
    // A driver that never ran wrote no configuration; the package manager's
    // removal must not wait out the store's retries for it.
    const int pid =
        g_inInstallFolder && UserFiles::exists(DriverPaths::kConfigFile) ? readDriverPid() : 0;
    AppController controller;
    const auto outcome = controller.stopDriversAndSystemItems(pid, keepItems, changes);
    if (changes == Changes::Make) {
        recordOutcome(outcome, keepItems ? "drivers-only" : "system-only");
    }
    return outcome;
}
