#pragma once

// What a login item's command line runs in the end: the program behind `env`
// (its options, `-S` strings and variable assignments) and behind `sh -c`, as
// those programs themselves would find it.

#include <optional>
#include <string>
#include <vector>

namespace DesktopEntry {

// The program that `arguments` (an Exec value split into words, field codes
// still in them) starts, with "%%" undone; none when it cannot be told or a
// field code stands where a program or an option of env would be.
std::optional<std::string> startedProgram(const std::vector<std::string>& arguments);

// `text` split into words by the shell's quoting rules (GLib's), as GLib
// splits Exec; none when the quoting is broken or nothing is there.
std::optional<std::vector<std::string>> shellWords(const std::string& text);

} // namespace DesktopEntry
