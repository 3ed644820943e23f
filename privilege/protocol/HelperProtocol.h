#pragma once

// The requests that a program sends its login-item helper, one line each, and
// the helper's replies. A request is words separated by tabs: no shell ever
// reads it, and no word may hold a control character. A reply is "ok",
// "ok TEXT" or "error MESSAGE".
//
//   insert TARGET    -> ok ENTRY-NAME
//   remove ENTRY     -> ok
//   run TOOL ARG...  -> ok started, then when the tool has ended up to four
//                       "ok said LINE" (the last lines the tool wrote, cut short,
//                       control characters blanked) and ok exited STATUS
//   purge-package    -> the same replies as run, for dpkg --purge of the package,
//                       once another package manager has let go of dpkg's lock
//                       (refused when it holds it for longer than a minute)
//   interrupt-drivers
//                    -> ok PID..., once the helper has found and stopped every
//                       driver of the package itself (see DriverProcesses.h):
//                       the ids of those still running, as many as the line
//                       holds; ok unknown when it could not tell which
//                       processes are drivers (drivers may run unseen)
//   running-drivers  -> the same answer from a look alone, nothing signalled:
//                       the last look, after the removal, by the sight of the
//                       session's interrupt-drivers (or a new one)

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace HelperProtocol {

inline constexpr std::string_view kHello = "hello loginitem-helper 1";
inline constexpr std::string_view kInsert = "insert";
inline constexpr std::string_view kRemove = "remove";
inline constexpr std::string_view kRun = "run";
inline constexpr std::string_view kPurgePackage = "purge-package";
inline constexpr std::string_view kInterruptDrivers = "interrupt-drivers";
inline constexpr std::string_view kRunningDrivers = "running-drivers";
// The answer about drivers when which processes are drivers could not be told.
inline constexpr std::string_view kUnknown = "unknown";
inline constexpr std::string_view kOk = "ok";
inline constexpr std::string_view kError = "error";
inline constexpr std::string_view kStarted = "started";
// The start of a reply with a line of the tool's output.
inline constexpr std::string_view kToolSaid = "ok said ";
// The start of the reply that reports the tool's end.
inline constexpr std::string_view kToolEnded = "ok exited ";
// The longest request, the removal with rm, has 14 words.
inline constexpr std::size_t kMaxWords = 16;

// The request line for `words` with its newline, or none when a word holds a
// control character, or the line is too long or has too many words.
std::optional<std::string> encode(const std::vector<std::string>& words);

// The words of a request line, or none when it breaks the rules above.
std::optional<std::vector<std::string_view>> decode(std::string_view line);

// The text of a reply that lists process ids, separated by spaces: the first
// of `ids` that fit in a line.
std::string encodeProcessIds(const std::vector<int>& ids);

// The ids of such a text, or none when it is not one.
std::optional<std::vector<int>> decodeProcessIds(std::string_view text);

} // namespace HelperProtocol
