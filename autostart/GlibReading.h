#pragma once

// How GLib's desktop-app launching (the GNOME session and `gio launch`) reads
// an entry, fed the file's bytes piece by piece. A file of one piece goes to
// GLib's key-file reader whole; a larger one is read line by line, keeping
// only the [Desktop Entry] values that matter and having GLib check every
// other line, so that it is judged as GLib judges it without being held whole.

#include "autostart/DesktopLaunch.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace DesktopEntry {

class GlibReading {
public:
    void feed(std::string_view piece);
    // What GLib starts once the file has ended; none when it refuses.
    std::optional<Launch> finish();

private:
    void feedLines(std::string_view text);
    void takeLongLine();
    void takeLine(std::string_view line);
    void takeGroup(std::string_view line);
    void takeKey(std::string_view line);
    void check(std::string_view line);
    void checkPending();

    std::string m_first; // the first piece, until a second one comes
    bool m_streaming = false;
    std::string m_line;          // the line read so far
    bool m_skippingRest = false; // of a long line already dealt with
    bool m_refused = false;
    std::optional<std::string> m_startGroup;
    bool m_inEntryGroup = false;
    bool m_inStartGroup = false;
    std::map<std::string, std::string> m_kept; // the [Desktop Entry] lines that matter, by key
    std::string m_pending;                     // other lines, checked by GLib in batches
};

} // namespace DesktopEntry
