#pragma once

// Folders held open as descriptors, so that the *at system calls made in them
// (unlinkat, fstatat, openat) act on entries of that very folder, whatever
// happens to the path meanwhile.

#include "posix/Descriptor.h"

#include <sys/types.h>

#include <string>
#include <utility>

namespace posix {

class FolderDescriptor {
public:
    // Opens the folder at the absolute `path`. Below the absolute folder
    // `home` (the user's home folder) every component is taken as it is,
    // never through a symbolic link, so that a folder swapped for a link is
    // refused (ELOOP) rather than entered; `home` itself and paths outside it
    // open as named.
    FolderDescriptor(const std::string& path, const std::string& home);

    // The descriptor, or -1 when the folder could not be opened.
    int fd() const { return m_fd.get(); }
    // Why it could not be opened (an errno value), or 0.
    int error() const { return m_error; }

    // Steps into the folder `name` inside this one, never through a symbolic
    // link; when that fails, fd() is -1 and error() says why.
    void enter(const std::string& name);

    // Whether nobody but root and this process's user can add, remove or
    // replace the folder's entries: it is root's or this user's, and neither
    // its group nor others may write to it (an access list's grants show in
    // the group's bits).
    bool closedToOthers() const;

private:
    void take(Descriptor opened);

    Descriptor m_fd;
    int m_error = 0;
    uid_t m_owner = 0;
    mode_t m_mode = 0;
};

} // namespace posix
