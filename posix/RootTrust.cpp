/*
 * Walks an absolute path from "/" one component at a time, holding a descriptor of the place
 * reached, and returns the first reason found against it. Each folder is checked before the next
 * name is opened in it; the last component is checked after the loop.
 */
#include "posix/RootTrust.h"

#include "posix/Descriptor.h"
#include "posix/Path.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace posix {
namespace {

// Why root must not trust the file `info` describes, named `path`, or none.
std::optional<std::string> problemOf(const struct stat& info, const std::string& path) {
    if (S_ISLNK(info.st_mode)) {
        return path + " is a symbolic link";
    }
    if (info.st_uid != 0) {
        return path + " is owned by user " + std::to_string(info.st_uid) + ", not by root";
    }
    // Mode 0775 leaves 0020 here and is refused, 0755 leaves 0. A sticky folder such as one of
    // mode 1777 is refused too.
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return path + " can be written by users other than root";
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> untrustedByRoot(const std::string& path) {
    if (path.empty() || path.front() != '/') {
        return "'" + path + "' is not an absolute path";
    }
    Descriptor current(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    std::string reached = "/";
    for (const auto& name : path::components(path)) {
        if (name == "." || name == "..") {
            return path + " is not a plain path (it holds '.' or '..')";
        }
        struct stat info {};
        if (!current.valid() || ::fstat(current.get(), &info) != 0) {
            return reached + " cannot be looked at: " + std::strerror(errno);
        }
        if (const auto problem = problemOf(info, reached)) {
            return problem;
        }
        reached = path::join(reached, name);
        // With O_PATH, O_NOFOLLOW opens a link itself instead of failing, so the next check sees
        // the link and names it. The old folder stays open until openat has returned.
        current.reset(::openat(current.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (!current.valid()) {
            return reached + " cannot be opened: " + std::strerror(errno);
        }
    }
    struct stat info {};
    if (::fstat(current.get(), &info) != 0) {
        return reached + " cannot be looked at: " + std::strerror(errno);
    }
    return problemOf(info, reached);
}

} // namespace posix
