#pragma once

// How systemd's autostart generator reads an entry. Its reader is its own, not
// GLib's, and more tolerant: it skips a byte-order mark, ends lines at NUL as
// well, passes over lines before the first group, outside [Desktop Entry] and
// without '=', and takes the first of a repeated key.

#include "DesktopLaunch.h"

#include <optional>
#include <string_view>

namespace DesktopEntry {

std::optional<Launch> readAsSystemd(std::string_view text);

} // namespace DesktopEntry
