#pragma once

#include <string>

namespace UserFiles {

// `path` with a leading "~" or "~/" replaced by the current user's home folder.
std::string expandTilde(const std::string& path);

// Removes the item at `path` as a file manager does: a folder with its
// contents, a symbolic link itself and never its target. Every folder on the
// way is held open and, below the home folder, entered without following a
// link (see FolderDescriptor), so a swapped link cannot redirect the removal.
// True when nothing is left there.
bool removeItem(const std::string& path);

// True unless the system says that nothing is at `path` (no such entry, or a
// component that is not a folder); a dangling symbolic link is something, and
// so is a link in place of a folder below the home folder.
bool exists(const std::string& path);

} // namespace UserFiles
