// The installer: a windowless program that registers the driver application as
// a login item of every user and quits. Arguments are ignored. It ends with
// status 0 when the driver's all-users login item is there at the end (added
// now or already there), and otherwise with 1 and the reason on standard error.

#include "Controller.h"

#include <cstdio>
#include <cstdlib>

int main() {
    Controller controller;
    if (const auto failure = controller.awakeFromNib()) {
        std::fprintf(stderr, "install: %s\n", failure->c_str());
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}
