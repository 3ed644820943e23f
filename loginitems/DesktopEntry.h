#pragma once

// Reading and writing the desktop entry files that make up the login-item
// lists (freedesktop Desktop Entry and Autostart specifications).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace DesktopEntry {

// Larger files are not taken for entries: no real one comes near this size.
inline constexpr std::size_t kMaxFileSize = 64 * 1024;

// The values of an entry's [Desktop Entry] group that login items use,
// with the file format's escapes undone.
struct Entry {
    std::string name;
    std::string exec;
};

// Parses an entry's text; none unless it is UTF-8 without NUL bytes, every line
// is a comment, a group header or a key, the first group is [Desktop Entry] and
// no key repeats in it.
std::optional<Entry> parse(std::string_view text);

// Reads and parses the entry file at `path` without following a symbolic link;
// none when it is not a readable regular file of at most kMaxFileSize bytes.
std::optional<Entry> read(const std::string& path);

// The program that an Exec value starts: its first argument with the quoting
// undone, when that is an absolute path.
std::optional<std::string> execProgram(std::string_view exec);

// The text of an application entry named `name` that starts `program` with no
// arguments; none when either is not valid UTF-8.
std::optional<std::string> compose(const std::string& name, const std::string& program);

} // namespace DesktopEntry
