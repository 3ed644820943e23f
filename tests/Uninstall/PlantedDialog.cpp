// A module that another user put where root might load it: beside a copy of
// Uninstall as its dialog, or named by GTK_MODULES or a settings.ini. Loading
// it at all runs its constructor, which leaves a note at PLANTED_NOTE, or,
// without that variable (root's start drops it), beside the module itself.

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>

__attribute__((constructor)) static void noteThatItRan() {
    std::string note;
    Dl_info self{};
    if (const char* named = std::getenv("PLANTED_NOTE")) {
        note = named;
    } else if (::dladdr(reinterpret_cast<void*>(&noteThatItRan), &self) != 0 &&
               self.dli_fname != nullptr) {
        note = std::string(self.dli_fname) + ".ran";
    }
    if (FILE* file = note.empty() ? nullptr : std::fopen(note.c_str(), "w")) {
        std::fclose(file);
    }
}

extern "C" __attribute__((visibility("default"))) int
uninstall_dialog_ask_then_uninstall(int /*argc*/, char** /*argv*/) {
    return 0;
}
