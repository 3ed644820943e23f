/*
 * Finds the current user's home folder, and judges from the ownership of each step of a path
 * whether a folder is its owner's own.
 */
#include "posix/HomeFolder.h"

#include "posix/Path.h"

#include <pwd.h>
#include <sys/stat.h>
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

std::optional<uid_t> ownerOfOwnFolder(const std::string& path) {
    const auto names = path::components(path);
    struct stat folder {};
    if (path.empty() || path.front() != '/' || ::stat(path.c_str(), &folder) != 0 ||
        !S_ISDIR(folder.st_mode)) {
        return std::nullopt;
    }
    std::string reached;
    for (const auto& name : names) {
        if (name == "." || name == "..") {
            return std::nullopt;
        }
        // The path grows by one component per turn: /home/ann is looked at as /home, then as
        // /home/ann. lstat sees a link itself, while the stat above followed all links to the
        // folder whose owner is compared here.
        reached += '/' + name;
        struct stat step {};
        if (::lstat(reached.c_str(), &step) != 0) {
            return std::nullopt;
        }
        const bool allowed = S_ISLNK(step.st_mode)
                                 ? step.st_uid == 0
                                 : step.st_uid == 0 || step.st_uid == folder.st_uid;
        if (!allowed) {
            return std::nullopt;
        }
    }
    return folder.st_uid;
}

} // namespace posix
