// Writes the driver's all-users autostart entry, as `install` adds it, into a
// folder given on the command line; the Debian package ships that file.
//
//   autostart-entry FOLDER

#include "autostart/AutostartFolder.h"
#include "driver/DriverPaths.h"

#include <cstdio>
#include <fstream>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: autostart-entry FOLDER\n");
        return 2;
    }
    const auto entry = autostart::entryForTarget(DriverPaths::kDriverBundle);
    if (!entry) {
        std::fprintf(stderr, "autostart-entry: the driver's entry cannot be composed\n");
        return 1;
    }
    std::ofstream file(std::string(argv[1]) + '/' + entry->fileName, std::ios::binary);
    file << entry->text;
    file.close();
    if (!file) {
        std::fprintf(stderr, "autostart-entry: %s/%s could not be written\n", argv[1],
                     entry->fileName.c_str());
        return 1;
    }
    return 0;
}
