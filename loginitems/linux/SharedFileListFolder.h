#pragma once

// Opens a login-item list on a folder of the caller's choice, with the rules of
// the given list type, and says which file names are entries of a list; the
// login-item helper and tests use it.

#include "Platform.h"

#include <optional>
#include <string>
#include <string_view>

LSSharedFileListRef LSSharedFileListCreateWithFolder(LSSharedFileListType type, std::string folder);

// The folder that holds the list of that type for this process.
std::string LSSharedFileListFolder(LSSharedFileListType type);

// Whether `name` is the file name of an entry as systemd's autostart generator
// lists them: more than ".desktop", ending in it in any case, at most 255
// bytes, not hidden (no leading '.'), with no '/' or NUL. Other names in a
// list's folder are never taken for items, nor written, nor removed.
bool LSSharedFileListIsEntryName(std::string_view name);

// The entry that adding an item for `target` writes when its name is free: the
// file name and the text. None when the text cannot be composed. The Debian
// package ships the driver's all-users entry made by this.
struct LSSharedFileListEntry {
    std::string fileName;
    std::string text;
};
std::optional<LSSharedFileListEntry> LSSharedFileListEntryForTarget(const std::string& target);
