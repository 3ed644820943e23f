// The module's one exported function; everything else in it is hidden.

#include "Uninstall/dialog/DialogModule.h"
#include "Uninstall/dialog/UninstallApp.h"

#include <type_traits>

extern "C" __attribute__((visibility("default"))) int
uninstall_dialog_ask_then_uninstall(int argc, char** argv) {
    return UninstallApp::askThenUninstall(argc, argv);
}

static_assert(std::is_same_v<decltype(&uninstall_dialog_ask_then_uninstall), DialogModule::Entry>,
              "the program calls the module's function through DialogModule::Entry");
