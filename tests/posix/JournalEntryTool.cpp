// Sends one journal entry: journal-entry MESSAGE NAME FILE..., each field
// NAME (without the package's prefix) holding the bytes of FILE.

#include "posix/Journal.h"
#include "tools/support/PosixSupport.h"

int main(int argc, char** argv) {
    if (argc < 2 || argc % 2 != 0) {
        return 2;
    }
    journal::Entry entry(argv[1]);
    for (int at = 2; at + 1 < argc; at += 2) {
        entry.field(argv[at], support::readFile(argv[at + 1]));
    }
    entry.send();
    return 0;
}
