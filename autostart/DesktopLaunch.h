#pragma once

// What one desktop reads from an entry that it would start at login; each of
// the entry readers (GLib's, systemd's) gives one.

#include <string>
#include <vector>

namespace DesktopEntry {

// The untranslated Name, the Exec value split into arguments, and the program
// that TryExec says must be there (empty when it says nothing). A hidden
// launch is of an entry that says Hidden=true: disabled by whoever wrote that,
// so the desktop starts nothing of it.
struct Launch {
    std::string name;
    std::vector<std::string> arguments;
    std::string tryExec;
    bool hidden = false;
};

} // namespace DesktopEntry
