#pragma once

// Opens a login-item list on a folder of the caller's choice, with the rules of
// the given list type; the login-item helper and tests use it.

#include "Platform.h"

#include <string>

LSSharedFileListRef LSSharedFileListCreateWithFolder(LSSharedFileListType type, std::string folder);

// The folder that holds the list of that type for this process.
std::string LSSharedFileListFolder(LSSharedFileListType type);
