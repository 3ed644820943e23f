#pragma once

#include <string>

namespace posix {

// The current user's home folder: HOME when it is an absolute path, otherwise
// the user database's entry; empty when neither has one.
std::string homeFolder();

} // namespace posix
