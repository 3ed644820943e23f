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
    m_fd.reset(::open(start.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    m_error = m_fd.valid() ? 0 : errno;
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
    posix::Descriptor next(
        name == ".." ? -1 : ::openat(m_fd.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    m_error = !next.valid()                     ? (name == ".." ? EINVAL : errno)
              : ::fstat(next.get(), &info) != 0 ? errno
              : S_ISDIR(info.st_mode)           ? 0
              : S_ISLNK(info.st_mode)           ? ELOOP
                                                : ENOTDIR;
    if (m_error != 0) {
        next.reset();
    }
    m_fd = std::move(next);
}

} // namespace posix
