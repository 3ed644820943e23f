#pragma once

// Reading and writing the desktop entry files that make up the login-item
// lists (freedesktop Desktop Entry and Autostart specifications). An entry is
// read the way the desktops that start login items read it: GLib's desktop-app
// launching (the GNOME session and `gio launch`) and systemd's autostart
// generator (GNOME and KDE sessions on systemd), which tolerate different
// oddities; what either of them would start counts.

#include "DesktopLaunch.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace DesktopEntry {

// Larger files are not taken for entries. Real entries, even with hundreds of
// translations, stay in the low hundreds of KiB; the bound keeps a hostile file
// from being read whole, and systemd's reader takes no longer line either.
inline constexpr std::size_t kMaxFileSize = 1024 * 1024;

// The launches that the desktops read from an entry's text, GLib's first; a
// desktop that would not start it (no Type=Application, Hidden, no Exec, a
// file it refuses) adds none.
std::vector<Launch> parse(std::string_view text);

// The same for the entry file at `path`, following a symbolic link; none when
// it is not a readable regular file of at most kMaxFileSize bytes.
std::vector<Launch> read(const std::string& path);

// The program that a launch's arguments start, past `env` and its variable
// assignments, with "%%" undone and the path normalised (no "." or ".."
// components, no repeated '/'); none unless it is an absolute path.
std::optional<std::string> launchedProgram(const std::vector<std::string>& arguments);

// The text of an application entry named `name` that starts `program` with no
// arguments; none when either is not valid UTF-8.
std::optional<std::string> compose(const std::string& name, const std::string& program);

} // namespace DesktopEntry
