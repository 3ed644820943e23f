#pragma once

#include <string>

namespace UserFiles {

// `path` with a leading "~" or "~/" replaced by the current user's home folder.
std::string expandTilde(const std::string& path);

// Removes the item at `path` as a file manager does: a folder with its
// contents, a symbolic link itself and never its target. True when nothing is
// left there.
bool removeItem(const std::string& path);

// True unless the system says that nothing is at `path` (no such entry, or a
// component that is not a folder); a dangling symbolic link is something.
bool exists(const std::string& path);

} // namespace UserFiles
