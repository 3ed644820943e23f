// Runs one uninstall for the process id given as the argument and prints what
// was left, one "name=value" line each, for the tests: 0 or 1, and for the
// drivers still running and those that may be, their process ids, separated
// by blanks.

#include "Uninstall/run/AppController.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

void printIds(const char* name, const std::vector<int>& ids) {
    std::printf("%s=", name);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        std::printf("%s%d", i == 0 ? "" : " ", ids[i]);
    }
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s PID\n", argv[0]);
        return 2;
    }
    AppController controller;
    const UninstallOutcome outcome = controller.UninstallProgress(std::atoi(argv[1]));
    std::printf("installFolderLeft=%d\nglobalLoginItemsLeft=%d\nuserLoginItemLeft=%d\n"
                "preferencesFileLeft=%d\nhiddenDriversPossible=%d\n",
                outcome.installFolderLeft, outcome.globalLoginItemsLeft, outcome.userLoginItemLeft,
                outcome.preferencesFileLeft, outcome.hiddenDriversPossible);
    printIds("uncheckedDrivers", outcome.uncheckedDrivers);
    printIds("runningDrivers", outcome.runningDrivers);
    std::printf("complete=%d\n", outcome.complete());
    return 0;
}
