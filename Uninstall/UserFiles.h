#pragma once

#include <string>

namespace UserFiles {

// `path` with a leading "~" or "~/" replaced by the current user's home folder.
std::string expandTilde(const std::string& path);

// Removes the item at `path` as a file manager does: a folder with its
// contents, a symbolic link itself and never its target. True when nothing is
// left there.
bool removeItem(const std::string& path);

// True when something, even a dangling symbolic link, is at `path`.
bool exists(const std::string& path);

} // namespace UserFiles
