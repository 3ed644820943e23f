#include "UserFiles.h"

#include "Platform.h"

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace UserFiles {
namespace {

int removeOne(const char* path, const struct stat*, int, FTW*) {
    return std::remove(path);
}

} // namespace

std::string expandTilde(const std::string& path) {
    if (path == "~" || path.rfind("~/", 0) == 0) {
        return NSHomeDirectory() + path.substr(1);
    }
    return path;
}

bool exists(const std::string& path) {
    struct stat info {};
    // Only these two answers say that nothing is there; a folder that cannot
    // be searched, say, hides what it holds but does not make it go away.
    return ::lstat(path.c_str(), &info) == 0 || (errno != ENOENT && errno != ENOTDIR);
}

bool removeItem(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        return !exists(path);
    }
    if (S_ISDIR(info.st_mode)) {
        // Depth first and without following links, so contents go before their folder.
        ::nftw(path.c_str(), removeOne, 16, FTW_DEPTH | FTW_PHYS);
    } else {
        ::unlink(path.c_str());
    }
    return !exists(path);
}

} // namespace UserFiles
