#pragma once

// Lines of bounded length over a descriptor: the channel between a program and
// its login-item helper. Nothing here allocates memory, so the child of a
// fork in a threaded program may use it before it exits.

#include <cstddef>
#include <string_view>

namespace LineChannel {

// The longest line, without its newline.
inline constexpr std::size_t kMaxLine = 4096;

class Reader {
public:
    enum class Status {
        Line,      // a whole line
        TooLong,   // a line longer than kMaxLine, skipped up to its newline
        Truncated, // the channel closed within a line
        End,       // the channel closed between lines
        Failed,    // reading failed
    };

    explicit Reader(int fd) : m_fd(fd) {}

    // On Line `*line` views the line without its newline until the next call.
    Status next(std::string_view* line);

    // Forgets what was read ahead, for a reader that hands the channel to another process.
    void dropReadAhead() { m_start = m_end = 0; }

private:
    Status fill();

    int m_fd;
    char m_buffer[kMaxLine + 1];
    std::size_t m_start = 0;
    std::size_t m_end = 0;
    bool m_skipping = false;
};

} // namespace LineChannel
