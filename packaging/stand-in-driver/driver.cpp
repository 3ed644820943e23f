// A stand-in for the driver application, for the demonstration and the tests:
// it runs until it is interrupted or terminated and, when a report file is
// named, writes the name of the signal that stopped it there. With
// --ignore-interrupt it ignores SIGINT, as a hung or unwilling driver would.
//
//   sample-driver [--ignore-interrupt] [REPORT-FILE]

#include <csignal>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    const bool ignoreInterrupt = argc > 1 && std::strcmp(argv[1], "--ignore-interrupt") == 0;
    if (ignoreInterrupt) {
        std::signal(SIGINT, SIG_IGN);
        --argc;
        ++argv;
    }
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    if (!ignoreInterrupt) {
        sigaddset(&stopSignals, SIGINT);
    }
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
