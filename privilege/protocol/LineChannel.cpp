/*
 * Splits a descriptor's bytes into lines within one fixed buffer. next looks for a newline between
 * m_start and m_end and calls fill when there is none; fill moves the unread bytes to the front
 * and reads more after them. A line over the limit is dropped piece by piece and reported once,
 * when its newline arrives.
 */
#include "privilege/protocol/LineChannel.h"

#include "posix/Eintr.h"

#include <unistd.h>

#include <cstring>

namespace LineChannel {

Reader::Status Reader::next(std::string_view* line) {
    for (;;) {
        const char* start = m_buffer + m_start;
        if (const void* newline = std::memchr(start, '\n', m_end - m_start)) {
            const auto length = static_cast<std::size_t>(static_cast<const char*>(newline) - start);
            m_start += length + 1;
            if (m_skipping) {
                m_skipping = false;
                return Status::TooLong;
            }
            *line = std::string_view(start, length);
            return Status::Line;
        }
        if (m_skipping || m_end - m_start == sizeof m_buffer) {
            // No newline within the longest line plus one byte: skip to the next newline.
            m_skipping = true;
            // Emptying a full buffer also gives fill room: a read of zero bytes would return 0 and
            // pass for a closed channel.
            m_start = m_end = 0;
        }
        const Status filled = fill();
        if (filled != Status::Line) {
            return filled;
        }
    }
}

// Reads more after what is buffered; Line when something came.
Reader::Status Reader::fill() {
    if (m_start > 0) {
        std::memmove(m_buffer, m_buffer + m_start, m_end - m_start);
        m_end -= m_start;
        m_start = 0;
    }
    const ssize_t got = posix::retryOnEintr(
        [&] { return ::read(m_fd, m_buffer + m_end, sizeof m_buffer - m_end); });
    if (got < 0) {
        return Status::Failed;
    }
    if (got == 0) {
        // Taken before the reset below: unread bytes or an unfinished skip mean that the channel
        // closed within a line.
        const bool within = m_skipping || m_end > 0;
        m_skipping = false;
        m_start = m_end = 0;
        return within ? Status::Truncated : Status::End;
    }
    m_end += static_cast<std::size_t>(got);
    return Status::Line;
}

} // namespace LineChannel
