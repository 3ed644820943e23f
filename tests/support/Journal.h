#pragma once

// A journald of the test sandbox's own, and reading back what it holds with
// journalctl, as an administrator would.

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace testsupport {

// Shell text, run as root inside the sandbox before the programs, that
// starts a journald of the sandbox's own: its sockets and files are on
// folders mounted there, so nothing reaches the machine's journal. Ends with
// "&& " to be followed by more commands.
std::string startPrivateJournal();

// Shell text that writes every entry of the package that the sandbox's
// journald holds (journalctl -o json) to `file`. Ends with "; ".
std::string saveJournal(const std::string& file);

// The entries in a file that saveJournal wrote, each parsed from its line.
std::vector<nlohmann::json> readJournal(const std::string& file);

} // namespace testsupport
