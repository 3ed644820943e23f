/*
 * Asks the environment first, then the passwd entry of the real, not effective, user, copying
 * either into a string.
 */
#include "posix/HomeFolder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace posix {

std::string homeFolder() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') {
        return home;
    }
    const passwd* user = ::getpwuid(::getuid());
    return user != nullptr && user->pw_dir != nullptr ? user->pw_dir : std::string();
}

} // namespace posix
