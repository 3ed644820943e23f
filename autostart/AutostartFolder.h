#pragma once

// The autostart folders and the entry files in them (freedesktop Autostart
// specification): which names are entries, and the entry that starts a
// program or an application folder at login.

#include <optional>
#include <string>
#include <string_view>

namespace autostart {

// Every user's entries; the user's own are in autostart below
// XDG_CONFIG_HOME (see the login-item lists).
inline constexpr const char* kAllUsersFolder = "/etc/xdg/autostart";

// Whether `name` is the file name of an entry as systemd's autostart generator
// lists them: more than ".desktop", ending in it in any case, at most 255
// bytes, not hidden (no leading '.'), with no '/' or NUL. Other names in an
// autostart folder are never taken for entries, nor written, nor removed.
bool isEntryName(std::string_view name);

// The entry that starts `target` when its name is free: the file name and the
// text. None when the text cannot be composed. The Debian package ships the
// driver's all-users entry made by this.
struct Entry {
    std::string fileName;
    std::string text;
};
std::optional<Entry> entryForTarget(const std::string& target);

// Writes the entry for `target` into `folder` (made, 0755, when missing) under
// the first free name of its stem; the name written, none on failure.
std::optional<std::string> writeEntry(const std::string& folder, const std::string& target);

// What an entry's program starts: the application folder for its launcher,
// otherwise the program itself.
std::string targetOfProgram(const std::string& program);

} // namespace autostart
