// A stand-in for the driver application, for the demonstration and the tests:
// it runs until it is interrupted or terminated and, when a report file is
// named, writes the name of the signal that stopped it there. With
// --ignore-interrupt it ignores SIGINT, as a hung or unwilling driver would;
// with --quit-delay SECONDS it takes that long to quit after the signal, as a
// driver that saves its state does.
//
//   sample-driver [--ignore-interrupt] [--quit-delay SECONDS] [REPORT-FILE]

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

int main(int argc, char** argv) {
    bool ignoreInterrupt = false;
    unsigned quitDelay = 0;
    for (; argc > 1 && std::strncmp(argv[1], "--", 2) == 0; --argc, ++argv) {
        if (std::strcmp(argv[1], "--ignore-interrupt") == 0) {
            ignoreInterrupt = true;
        } else if (std::strcmp(argv[1], "--quit-delay") == 0 && argc > 2) {
            quitDelay = static_cast<unsigned>(std::atoi(argv[2]));
            --argc;
            ++argv;
        }
    }
    if (ignoreInterrupt) {
        std::signal(SIGINT, SIG_IGN);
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
    ::sleep(quitDelay);
    return 0;
}
