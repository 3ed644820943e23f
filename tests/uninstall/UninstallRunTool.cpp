// Runs one uninstall for the process id given as the argument and prints what
// was left, one "name=0|1" line each, for the tests.

#include "AppController.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s PID\n", argv[0]);
        return 2;
    }
    AppController controller;
    const UninstallOutcome outcome = controller.UninstallProgress(std::atoi(argv[1]));
    std::printf("installFolderLeft=%d\nglobalLoginItemsLeft=%d\nuserLoginItemLeft=%d\n"
                "preferencesFileLeft=%d\nrunningDriver=%d\ncomplete=%d\n",
                outcome.installFolderLeft, outcome.globalLoginItemsLeft, outcome.userLoginItemLeft,
                outcome.preferencesFileLeft, outcome.runningDriver, outcome.complete());
    return 0;
}
