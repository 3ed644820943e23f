#include "config/DriverRecord.h"

#include "config/CConfigXML.h"

namespace {

// Where the driver keeps its running process id in its configuration file.
constexpr const char* kPidSection = "Global";
constexpr const char* kPidKey = "Pid";
constexpr const char* kPidAttribute = "BoardSer";

} // namespace

int recordedDriverPid(const std::string& path) {
    int pid = 0;
    CConfigXML config;
    config.open(path);
    config.readInt(kPidSection, kPidKey, kPidAttribute, pid, 0);
    config.close();
    return pid;
}
