#pragma once

// How systemd's autostart generator reads an entry (systemd 252, as in Debian
// 12), fed the file's bytes piece by piece. Its reader is its own, not GLib's, and more tolerant: it skips a
// byte-order mark, ends lines at NUL as well, joins a line that ends in an
// unescaped backslash to the next, passes over lines before the first group,
// outside [Desktop Entry] and without '=', and takes the first of a repeated
// key. It keeps only the values it needs, so a large file costs no memory.
// The words of Exec go through C escapes once more, "~" is left for the
// reader of the words, and the field codes standing as words are dropped.

#include "autostart/DesktopLaunch.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace DesktopEntry {

class SystemdReading {
public:
    // The next bytes of the file.
    void feed(std::string_view piece);
    // What the generator starts once the file has ended; none when it refuses.
    std::optional<Launch> finish();

    struct Values {
        std::optional<std::string> name, exec, type, tryExec;
        bool hidden = false;
        bool skipped = false; // a startup phase or X-systemd-skip: no unit
    };

private:
    void takeLine(std::string_view line);
    void parseLine(std::string_view line);

    std::string m_line;         // the line read so far
    unsigned m_lineEnd = 0;     // the kinds of line end seen since it ended
    std::string m_continuation; // lines joined by a trailing backslash
    bool m_continuing = false;
    bool m_byteOrderMarkSeen = false;
    bool m_refused = false;
    bool m_inEntryGroup = false;
    unsigned m_seenKeys = 0; // the string keys met so far, one bit each
    Values m_values;
};

} // namespace DesktopEntry
