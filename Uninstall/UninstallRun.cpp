#include "UninstallRun.h"

#include "AppController.h"
#include "CConfigXML.h"
#include "DriverPaths.h"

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

UninstallOutcome runUninstall() {
    const int pid = readDriverPid();
    AppController controller;
    return controller.UninstallProgress(pid);
}
