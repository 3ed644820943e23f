// The installer: a windowless program that registers the driver application as
// a login item of every user and quits. It ends with status 0 when the
// driver's all-users login item is there at the end (added now or already
// there), with 1 and the reason on standard error otherwise, and with 2 and
// nothing done when its arguments are not understood. An item that an
// administrator disabled (Hidden=true) is there: no second one is added. With
// --check it only looks: 0 when the item is there, 1 when it is not, 3 when it
// is there but disabled.

#include "CommandLine.h"
#include "Controller.h"

#include <cstdio>

namespace {

constexpr const char* kUsage = "usage: install [--check] [--help] [--version]\n";
constexpr const char* kHelp =
    "Registers the driver application /Applications/Zorvane Vyx Drivers/Corvantile.app\n"
    "as a login item of every user, unless an item for it is there already.\n"
    "\n"
    "      --check    change nothing; exit 0 when the item is there, 1 when it is not,\n"
    "                 3 when it is there but disabled (Hidden=true)\n"
    "  -h, --help     show this help and change nothing\n"
    "      --version  show the package's name and version and change nothing\n"
    "\n"
    "Exit status: 0 the item is there, 1 it is not (the reason on standard error),\n"
    "2 usage error (nothing changed), 3 (--check) the item is disabled.\n";

// --check: the item is there, disabled by an administrator.
constexpr int kDisabled = 3;

int installLoginItem() {
    Controller controller;
    if (const auto failure = controller.awakeFromNib()) {
        std::fprintf(stderr, "install: %s\n", failure->c_str());
        return CommandLine::kSomethingLeft;
    }
    return CommandLine::kComplete;
}

int checkLoginItem() {
    const Controller controller;
    switch (controller.driverLoginItemState()) {
    case Controller::ItemState::Present:
        return CommandLine::kComplete;
    case Controller::ItemState::Disabled:
        std::fprintf(stderr, "install: the driver's all-users login item is disabled "
                             "(Hidden=true)\n");
        return kDisabled;
    case Controller::ItemState::Missing:
        break;
    }
    std::fprintf(stderr, "install: the driver's all-users login item is missing\n");
    return CommandLine::kSomethingLeft;
}

} // namespace

int main(int argc, char** argv) {
    const auto parsed = CommandLine::parse({argv + 1, argv + argc}, CommandLine::kKnowsCheck);
    if (const auto status = CommandLine::answerWithoutRunning(parsed, "install", kUsage, kHelp)) {
        return *status;
    }
    return parsed.check ? checkLoginItem() : installLoginItem();
}
