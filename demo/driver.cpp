// A stand-in for the driver application, for the demonstration and the tests:
// it runs until it is interrupted or terminated and, when a report file is
// named, writes the name of the signal that stopped it there.
//
//   sample-driver [REPORT-FILE]

#include <csignal>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigprocmask(SIG_BLOCK, &stopSignals, nullptr);

    int received = 0;
    sigwait(&stopSignals, &received);
    if (argc > 1) {
        if (FILE* report = std::fopen(argv[1], "w")) {
            std::fprintf(report, "%s\n", received == SIGINT ? "SIGINT" : "SIGTERM");
            std::fclose(report);
        }
    }
    return 0;
}
