#pragma once

// The login-item lists beyond the calls of Platform.h: a list on a folder of
// the caller's choice, with the rules of the given list type (for tests and
// benchmarks), and the folder that holds a list.

#include "loginitems/Platform.h"

#include <string>

LSSharedFileListRef openLoginItemList(LSSharedFileListType type, std::string folder);

// The folder that holds the list of that type for this process.
std::string loginItemFolder(LSSharedFileListType type);
