#pragma once

// How GLib's desktop-app launching (the GNOME session and `gio launch`) reads
// an entry (GLib 2.74, as in Debian 12), fed the file's bytes piece by piece. The file is read line by
// line, keeping only the [Desktop Entry] values that matter for GLib to read,
// and every other line is checked as GLib checks it: by GLib itself, unless
// it is a group or a key whose spelling GLib plainly takes (ASCII letters,
// digits and the like), which most lines are. The kept values go through
// GLib's reading too, unless GLib would give each back as it stands. So the
// file is judged as GLib judges it without being held whole, and GLib parses
// only what it has a say in.

#include "autostart/DesktopLaunch.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace DesktopEntry {

class GlibReading {
public:
    // GLib's own reading of a whole text, which the line reading matches.
    static std::optional<Launch> readWhole(std::string_view text);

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
    bool matters(std::string_view key);

    std::string m_line;          // the line read so far
    bool m_skippingRest = false; // of a long line already dealt with
    bool m_refused = false;
    std::optional<std::string> m_startGroup;
    bool m_inEntryGroup = false;
    bool m_inStartGroup = false;
    std::map<std::string, std::string> m_kept; // the [Desktop Entry] lines that matter, by key
    std::string m_pending;                     // other lines, checked by GLib in batches
    const char* const* m_languages = nullptr;  // GLib's, once a translated Name is met
};

} // namespace DesktopEntry
