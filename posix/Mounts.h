#pragma once

// Where file systems are mounted, as this process's mount namespace shows
// them, and what that means for a removal that must stay inside one folder.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace posix {

// The mount points of a mountinfo text (see proc(5)) that are `folder` itself
// or lie inside it, with the kernel's octal escapes decoded.
std::vector<std::string> mountPointsWithin(std::string_view mountInfo, const std::string& folder);

// The same from this process's /proc/self/mountinfo; none when it cannot be read.
std::optional<std::vector<std::string>> ownMountPointsWithin(const std::string& folder);

// Why `rm -rf --one-file-system folder` must not run, in one line, or none
// when it may. rm cannot tell a bind mount of the folder's own file system
// from the folder's files (same device number) and deletes through it, so
// anything mounted at or inside the folder stops the removal, and so does a
// mount table that cannot be read.
std::optional<std::string> mountsBlockingRemoval(const std::string& folder);

} // namespace posix
