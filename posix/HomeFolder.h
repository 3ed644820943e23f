#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace posix {

// The current user's home folder: HOME when it is an absolute path, otherwise
// the user database's entry; empty when neither has one.
std::string homeFolder();

// The owner of the folder that `path` names, when it is that user's own: the
// path is absolute and plain (no "." or ".."), every folder on the way is
// root's or that user's, and every symbolic link on the way, the last
// component too, is root's (a user's link may lead into another user's
// home); none otherwise, or when a component cannot be looked at.
std::optional<uid_t> ownerOfOwnFolder(const std::string& path);

} // namespace posix
