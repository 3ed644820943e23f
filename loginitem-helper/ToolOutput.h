#pragma once

// What a tool that the helper runs as root writes. It goes to a pipe of the
// helper's own, never to a descriptor of the client's: a client that stopped
// reading could otherwise hold dpkg blocked with the package manager's lock,
// or kill it with SIGPIPE halfway through. Each line goes to the journal;
// the last few come back to the client as a summary.

#include <sys/types.h>

#include <string>
#include <vector>

namespace ToolOutput {

// The most lines, and the most bytes of one line, that the summary holds.
inline constexpr std::size_t kSummaryLines = 4;
inline constexpr std::size_t kMaxLine = 400;

// Reads what the tool `tool` (named `name` in the log) writes to `fd` until
// the pipe's end, or until the tool has ended and the pipe has stayed quiet
// for a moment (a process the tool left behind may hold the pipe open).
// Records every line, cut at kMaxLine bytes with control characters replaced;
// returns the last kSummaryLines of them.
std::vector<std::string> logUntilEnd(int fd, pid_t tool, const std::string& name);

} // namespace ToolOutput
