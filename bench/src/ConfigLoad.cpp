// One load of a configuration file, for the benchmark. "store" opens it with
// CConfigXML, reads the driver's process id (section Global, key Pid,
// attribute BoardSer) and closes it; "library" loads it with TinyXML alone and
// lets the document go. Prints how long that took and the memory the process
// held before it and at its peak, in KiB.
//
//   config-load store|library FILE

#include "config/CConfigXML.h"

#include <tinyxml.h>

#include <time.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace {

double now() {
    timespec time{};
    ::clock_gettime(CLOCK_MONOTONIC, &time);
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) * 1e-9;
}

// A "Name: value kB" line of /proc/self/status.
long statusKiB(const char* name) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(name) + ':';
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0) {
            return std::stol(line.substr(prefix.size()));
        }
    }
    return -1;
}

// Lets the peak of the resident set start again from what is resident now.
void resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc == 3 ? argv[1] : "";
    if (mode != "store" && mode != "library") {
        std::fprintf(stderr, "usage: %s store|library FILE\n", argv[0]);
        return 2;
    }
    const std::string file = argv[2];
    resetPeak();
    const long before = statusKiB("VmRSS");
    bool loaded = false;
    int pid = 0;
    const double start = now();
    if (mode == "store") {
        CConfigXML config;
        loaded = config.open(file);
        config.readInt("Global", "Pid", "BoardSer", pid, 0);
        config.close();
    } else {
        TiXmlDocument document;
        loaded = document.LoadFile(file.c_str());
    }
    const double seconds = now() - start;
    std::printf("seconds=%.9f\nbefore=%ld\npeak=%ld\npid=%d\n", seconds, before, statusKiB("VmHWM"),
                pid);
    return loaded ? 0 : 1;
}
