/*
 * Builds shell fragments that a test joins around its own commands, then parses the file they
 * leave behind.
 */
#include "tests/support/Journal.h"

#include "tools/support/PosixSupport.h"

#include <sstream>

namespace testsupport {

std::string startPrivateJournal() {
    // The mounts come first because they hide what lies below them. The braces put journald alone
    // in the background, and the loop waits up to 400 * 0.05 = 20 seconds for its socket.
    return "for folder in /run/systemd /run/log /var/log/journal; do "
           "mkdir -p $folder && mount -t tmpfs journal $folder || exit 90; done && "
           "mkdir /run/systemd/journal && "
           "{ /lib/systemd/systemd-journald < /dev/null > /dev/null 2>&1 & } && "
           "for i in $(seq 400); do [ -S /run/systemd/journal/socket ] && break; sleep 0.05; "
           "done && ";
}

std::string saveJournal(const std::string& file) {
    // --sync returns once journald has written what it has been sent.
    return "journalctl --sync; journalctl -o json SYSLOG_IDENTIFIER=zorvane-vyx-drivers > '" +
           file + "'; ";
}

std::vector<nlohmann::json> readJournal(const std::string& file) {
    std::vector<nlohmann::json> entries;
    std::istringstream lines(support::readFile(file));
    // An empty or unreadable file gives no entries; a malformed line throws.
    for (std::string line; std::getline(lines, line);) {
        entries.push_back(nlohmann::json::parse(line));
    }
    return entries;
}

} // namespace testsupport
