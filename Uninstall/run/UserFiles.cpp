#include "Uninstall/run/UserFiles.h"

#include "posix/Descriptor.h"
#include "posix/Files.h"
#include "posix/FolderDescriptor.h"
#include "posix/HomeFolder.h"
#include "posix/Path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace UserFiles {
namespace {

// Deeper trees are left (and so reported): each level holds a descriptor.
constexpr int kMaxDepth = 64;

// Removes `name` from the open folder `parent`: a file or link at once, a
// folder after its contents, each entered without following a link.
void removeEntry(int parent, const std::string& name, int depthLeft) {
    if (::unlinkat(parent, name.c_str(), 0) == 0 || errno != EISDIR || depthLeft == 0) {
        return;
    }
    const posix::Descriptor folder(
        ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    const auto names = folder.valid() ? posix::namesInFolder(folder.get()) : std::nullopt;
    if (!names) {
        return;
    }
    for (const auto& inner : *names) {
        removeEntry(folder.get(), inner, depthLeft - 1);
    }
    ::unlinkat(parent, name.c_str(), AT_REMOVEDIR);
}

} // namespace

std::string expandTilde(const std::string& path) {
    if (path == "~" || path.rfind("~/", 0) == 0) {
        return posix::homeFolder() + path.substr(1);
    }
    return path;
}

bool exists(const std::string& path) {
    const auto [folderPath, name] = posix::path::split(path);
    const posix::FolderDescriptor folder(folderPath, posix::homeFolder());
    struct stat info {};
    const int error = folder.fd() < 0 ? folder.error()
                      : ::fstatat(folder.fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0
                          ? 0
                          : errno;
    // Only these two answers say that nothing is there; a folder that cannot
    // be searched, or a link in place of a folder, does not make it go away.
    return error != ENOENT && error != ENOTDIR;
}

bool removeItem(const std::string& path) {
    const auto [folderPath, name] = posix::path::split(path);
    const posix::FolderDescriptor folder(folderPath, posix::homeFolder());
    if (folder.fd() >= 0) {
        removeEntry(folder.fd(), name, kMaxDepth);
    }
    return !exists(path);
}

} // namespace UserFiles
