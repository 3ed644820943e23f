/*
 * Formats autostart entries and turns line-based reports into a map.
 */
#include "tests/support/Staging.h"

namespace testsupport {

std::string desktopEntry(const std::string& name, const std::string& program) {
    return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=\"" + program + "\"\n";
}

std::map<std::string, std::string> parseLines(const std::string& text) {
    std::map<std::string, std::string> values;
    std::size_t start = 0;
    // Only text ended by a newline counts: in "complete=1\n" the newline is at 10 and the equals
    // sign at 8, and the next search starts at 11.
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        const auto line = text.substr(start, end - start);
        const auto equals = line.find('=');
        values[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return values;
}

} // namespace testsupport
