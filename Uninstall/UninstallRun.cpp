#include "UninstallRun.h"

#include "AppController.h"
#include "CConfigXML.h"
#include "CommandLine.h"
#include "DriverPaths.h"

#include <unistd.h>

namespace {

// Where the driver keeps its running process id in its configuration file.
constexpr const char* kPidSection = "Global";
constexpr const char* kPidKey = "Pid";
constexpr const char* kPidAttribute = "BoardSer";

int readDriverPid() {
    int pid = 0;
    CConfigXML config;
    config.open(DriverPaths::kConfigFile);
    config.readInt(kPidSection, kPidKey, kPidAttribute, pid, 0);
    config.close();
    return pid;
}

} // namespace

void enterInstallFolder() {
    // Nothing is reported: the run and the texts go on without it.
    static_cast<void>(::chdir(DriverPaths::kInstallFolder));
}

UninstallOutcome runUninstall() {
    const int pid = readDriverPid();
    AppController controller;
    return controller.UninstallProgress(pid);
}

int exitStatusOf(const UninstallOutcome& outcome) {
    return outcome.complete() ? CommandLine::kComplete : CommandLine::kSomethingLeft;
}
