/*
 * Drains a running tool's output pipe in one loop, sending finished lines to the journal and
 * keeping a short tail of them to return. The wait has a timeout, so that silence leads to a check
 * whether the tool has exited. The tool is not reaped here, so the caller must still wait for it.
 */
#include "loginitem-helper/ToolOutput.h"

#include "posix/Eintr.h"
#include "posix/Journal.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <deque>

namespace ToolOutput {
namespace {

constexpr int kQuietMilliseconds = 200;

// With WNOHANG, waitid also returns 0 while the tool runs, but si_pid then stays 0. A failing call
// counts as ended, so the loop cannot wait forever.
bool hasEnded(pid_t tool) {
    siginfo_t info{};
    // Looks without reaping: the caller waits for the tool's status.
    return ::waitid(P_PID, static_cast<id_t>(tool), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
           info.si_pid == tool;
}

// Collects lines, each kept to kMaxLine bytes of printable text.
class Lines {
public:
    explicit Lines(const std::string& name) : m_name(name) {}

    void take(const char* bytes, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i) {
            if (bytes[i] == '\n') {
                finishLine();
            } else if (m_line.size() < kMaxLine) {
                // Unsigned, because bytes from 0x80 up could be negative as plain char and would
                // then be blanked as control characters.
                const auto byte = static_cast<unsigned char>(bytes[i]);
                m_line += byte < 0x20 || byte == 0x7f ? ' ' : bytes[i];
            }
        }
    }

    std::vector<std::string> finish() {
        // Output may end without a newline; that last piece still counts as a line.
        if (!m_line.empty()) {
            finishLine();
        }
        return {m_last.begin(), m_last.end()};
    }

private:
    void finishLine() {
        journal::Entry(m_name + ": " + m_line, journal::Priority::Notice)
            .field("ACTION", "tool-output")
            .field("TOOL", m_name)
            .send();
        m_last.push_back(m_line);
        if (m_last.size() > kSummaryLines) {
            m_last.pop_front();
        }
        m_line.clear();
    }

    std::string m_name;
    std::string m_line;
    std::deque<std::string> m_last;
};

} // namespace

std::vector<std::string> logUntilEnd(int fd, pid_t tool, const std::string& name) {
    Lines lines(name);
    char buffer[4096];
    for (;;) {
        pollfd ready{fd, POLLIN, 0};
        const int polled =
            posix::retryOnEintr([&] { return ::poll(&ready, 1, kQuietMilliseconds); });
        if (polled < 0) {
            break;
        }
        if (polled == 0) {
            if (hasEnded(tool)) {
                break;
            }
            continue;
        }
        const ssize_t got = posix::retryOnEintr([&] { return ::read(fd, buffer, sizeof buffer); });
        // End of pipe and a read error both stop here; lines gathered so far are still returned.
        if (got <= 0) {
            break;
        }
        lines.take(buffer, static_cast<std::size_t>(got));
    }
    return lines.finish();
}

} // namespace ToolOutput
