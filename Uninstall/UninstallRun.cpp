#include "UninstallRun.h"

#include "AppController.h"
#include "CommandLine.h"
#include "DriverPaths.h"
#include "DriverRecord.h"
#include "UserFiles.h"

#include <unistd.h>

void enterInstallFolder() {
    // Nothing is reported: the run and the texts go on without it.
    static_cast<void>(::chdir(DriverPaths::kInstallFolder));
}

UninstallOutcome runUninstall() {
    const int pid = recordedDriverPid(DriverPaths::kConfigFile);
    AppController controller;
    return controller.UninstallProgress(pid);
}

UninstallOutcome runSystemOnly() {
    // A driver that never ran wrote no configuration; the package manager's
    // removal must not wait out the store's retries for it.
    const int pid = UserFiles::exists(DriverPaths::kConfigFile)
                        ? recordedDriverPid(DriverPaths::kConfigFile)
                        : 0;
    AppController controller;
    return controller.SystemProgress(pid);
}

int exitStatusOf(const UninstallOutcome& outcome) {
    return outcome.complete() ? CommandLine::kComplete : CommandLine::kSomethingLeft;
}
