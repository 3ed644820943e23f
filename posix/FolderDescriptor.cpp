#include "FolderDescriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

std::string withoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

} // namespace

FolderDescriptor::FolderDescriptor(const std::string& path, const std::string& homeFolder) {
    const std::string home = withoutTrailingSlashes(homeFolder);
    const bool belowHome = home.size() > 1 && path.compare(0, home.size() + 1, home + '/') == 0;
    const std::string start = belowHome ? home : path;
    m_fd.reset(::open(start.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    m_error = m_fd.valid() ? 0 : errno;
    for (std::size_t from = start.size() + 1; belowHome && m_fd.valid() && from < path.size();) {
        const auto end = std::min(path.find('/', from), path.size());
        enter(path.substr(from, end - from));
        from = end + 1;
    }
}

// Steps into one component. O_PATH with O_NOFOLLOW opens a link itself, so that
// a link is told apart from something that is not a folder at all.
void FolderDescriptor::enter(const std::string& name) {
    if (name.empty() || name == ".") {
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

std::pair<std::string, std::string> splitLastComponent(const std::string& path) {
    const std::string trimmed = withoutTrailingSlashes(path);
    const auto slash = trimmed.rfind('/');
    if (slash == std::string::npos) {
        return {".", trimmed};
    }
    return {slash == 0 ? "/" : trimmed.substr(0, slash), trimmed.substr(slash + 1)};
}
