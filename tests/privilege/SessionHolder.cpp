// Adds the driver's all-users login item, which needs the right, then writes
// its process id to the file named by its argument and waits to be killed
// with the authorization still held.

#include "driver/DriverPaths.h"
#include "loginitems/LoginItems.h"

#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s PID-FILE\n", argv[0]);
        return 2;
    }
    const AuthorizationRef authorization = authorizeLoginItemChanges();
    const auto list = openGlobalLoginItems(authorization);
    if (!LSSharedFileListInsertItemURL(list, kLSSharedFileListItemLast,
                                       FileURL::fileURLWithPath(DriverPaths::kDriverBundle))) {
        return 1;
    }
    std::FILE* file = std::fopen(argv[1], "w");
    if (file == nullptr || std::fprintf(file, "%d\n", static_cast<int>(::getpid())) < 0 ||
        std::fclose(file) != 0) {
        return 1;
    }
    for (;;) {
        ::pause();
    }
}
