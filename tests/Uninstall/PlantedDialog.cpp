// A dialog module that another user put beside a copy of Uninstall: loading
// it at all runs its constructor, which leaves a note at PLANTED_NOTE.

#include <cstdio>
#include <cstdlib>

__attribute__((constructor)) static void noteThatItRan() {
    if (const char* note = std::getenv("PLANTED_NOTE")) {
        if (FILE* file = std::fopen(note, "w")) {
            std::fclose(file);
        }
    }
}

extern "C" __attribute__((visibility("default"))) int
uninstall_dialog_ask_then_uninstall(int /*argc*/, char** /*argv*/) {
    return 0;
}
