#include "posix/FolderDescriptor.h"

#include "posix/Path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace posix {

FolderDescriptor::FolderDescriptor(const std::string& path, const std::string& homeFolder) {
    const std::string home = posix::path::withoutTrailingSlashes(homeFolder);
    const bool belowHome = home != "/" && path != home && posix::path::isWithin(path, home);
    const std::string start = belowHome ? home : path;
    take(Descriptor(::open(start.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)));
    if (belowHome) {
        for (const auto& name : posix::path::components(path.substr(start.size()))) {
            if (!m_fd.valid()) {
                break;
            }
            enter(name);
        }
    }
}

// Steps into one component. O_PATH with O_NOFOLLOW opens a link itself, so that
// a link is told apart from something that is not a folder at all.
void FolderDescriptor::enter(const std::string& name) {
    if (name == ".") {
        return;
    }
    if (name == "..") {
        m_fd.reset();
        m_error = EINVAL;
        return;
    }
    take(Descriptor(::openat(m_fd.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC)));
}

// Keeps `opened` when it is a folder, with who may change it.
void FolderDescriptor::take(Descriptor opened) {
    struct stat info {};
    m_error = !opened.valid()                     ? errno
              : ::fstat(opened.get(), &info) != 0 ? errno
              : S_ISDIR(info.st_mode)             ? 0
              : S_ISLNK(info.st_mode)             ? ELOOP
                                                  : ENOTDIR;
    if (m_error != 0) {
        opened.reset();
    }
    m_fd = std::move(opened);
    m_owner = info.st_uid;
    m_mode = info.st_mode;
}

bool FolderDescriptor::closedToOthers() const {
    return m_fd.valid() && (m_owner == 0 || m_owner == ::geteuid()) &&
           (m_mode & (S_IWGRP | S_IWOTH)) == 0;
}

} // namespace posix
