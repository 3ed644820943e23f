#pragma once

// Reading and writing the desktop entry files that make up the login-item
// lists (freedesktop Desktop Entry and Autostart specifications). An entry is
// read the way the desktops that start login items read it: GLib's desktop-app
// launching (the GNOME session and `gio launch`) and systemd's autostart
// generator (GNOME and KDE sessions on systemd), which tolerate different
// oddities; what either of them would start counts.

#include "autostart/DesktopLaunch.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace posix {
class FolderDescriptor;
}

namespace DesktopEntry {

// An entry is read in pieces of this size, each handed to both readers, so
// that the file's size bounds no more than the time its reading takes. Real
// entries fit in one piece.
inline constexpr std::size_t kPieceSize = 64 * 1024;

// Whether an entry that says Hidden=true gives its launches, marked hidden:
// whoever disabled it that way still has it as their item.
enum class HiddenEntries { Skipped, Included };

// The launches that the desktops read from an entry's text, GLib's first; a
// desktop that would not start it (no Type=Application, Hidden unless
// included, no Exec, a file it refuses) adds none.
std::vector<Launch> parse(std::string_view text, HiddenEntries hidden = HiddenEntries::Skipped);

// The same for the entry file at `path`, following a symbolic link, read once;
// none when it is not a readable regular file. Nothing but a regular file is
// ever opened (see posix::readRegularFile).
std::vector<Launch> read(const std::string& path, HiddenEntries hidden = HiddenEntries::Skipped);

// The same for the entry `name` of `folder` (see posix::readRegularFileInPiecesAt).
std::vector<Launch> read(const posix::FolderDescriptor& folder, const std::string& name,
                         HiddenEntries hidden = HiddenEntries::Skipped);

// The program that a launch's arguments start (see ExecLine.h), with the
// path normalised (no "." or ".." components, no repeated '/', a process's own
// root folder under /proc taken for the root); none unless it is an absolute path.
std::optional<std::string> launchedProgram(const std::vector<std::string>& arguments);

// The text of an application entry named `name` that starts `program` with no
// arguments; none when either is not valid UTF-8 or the program has a
// backslash, which the two readers would take differently.
std::optional<std::string> compose(const std::string& name, const std::string& program);

} // namespace DesktopEntry
