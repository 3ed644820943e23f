#pragma once

// What one desktop reads from an entry that it would start at login; each of
// the entry readers (GLib's, systemd's) gives one.

#include <string>
#include <vector>

namespace DesktopEntry {

// The untranslated Name, the Exec value split into arguments, and the program
// that TryExec says must be there (empty when it says nothing).
struct Launch {
    std::string name;
    std::vector<std::string> arguments;
    std::string tryExec;
};

} // namespace DesktopEntry
