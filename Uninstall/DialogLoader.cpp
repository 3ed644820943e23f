#include "Uninstall/DialogLoader.h"

#include "Uninstall/dialog/DialogModule.h"
#include "posix/Files.h"
#include "posix/RootTrust.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace DialogLoader {
namespace {

int notStarted(const std::string& why) {
    std::fprintf(stderr, "Uninstall: the dialog cannot be loaded: %s\n", why.c_str());
    return kDialogDidNotStart;
}

} // namespace

int askThenUninstall(int argc, char** argv) {
    const std::string path = posix::besideThisProgram(DialogModule::kFileName);
    if (path.empty()) {
        return notStarted("this program's own path cannot be read");
    }
    // Root runs no code that another user could have put beside the program.
    if (::geteuid() == 0) {
        if (const auto problem = posix::untrustedByRoot(path)) {
            return notStarted(*problem);
        }
    }
    // Never unloaded: the toolkit's state lives in it until the process ends.
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        return notStarted(::dlerror());
    }
    const auto entry =
        reinterpret_cast<DialogModule::Entry>(::dlsym(module, DialogModule::kEntryName));
    if (entry == nullptr) {
        return notStarted(::dlerror());
    }
    return entry(argc, argv);
}

} // namespace DialogLoader
