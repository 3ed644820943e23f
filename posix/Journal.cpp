#include "posix/Journal.h"

#include <sys/uio.h>
// The place in this file that sends every entry would say nothing.
#define SD_JOURNAL_SUPPRESS_LOCATION
#include <systemd/sd-journal.h>

namespace journal {

Entry::Entry(std::string message, Priority priority)
    : m_message(std::move(message)), m_priority(priority) {}

Entry& Entry::field(std::string_view name, std::string_view value) {
    if (value.empty()) {
        return *this;
    }
    m_fields.emplace_back(JOURNAL_FIELD_PREFIX + std::string(name), std::string(value));
    return *this;
}

Entry& Entry::field(std::string_view name, long long value) {
    return field(name, std::to_string(value));
}

void Entry::send() const {
    // One "NAME=value" piece a field; the library frames a value that holds
    // a newline by its length.
    std::vector<std::string> pieces{
        "MESSAGE=" + m_message,
        "PRIORITY=" + std::to_string(static_cast<int>(m_priority)),
        std::string("SYSLOG_IDENTIFIER=") + JOURNAL_IDENTIFIER,
    };
    for (const auto& [name, value] : m_fields) {
        pieces.push_back(name + '=' + value);
    }
    std::vector<iovec> vector;
    for (auto& piece : pieces) {
        vector.push_back(iovec{piece.data(), piece.size()});
    }
    static_cast<void>(sd_journal_sendv(vector.data(), static_cast<int>(vector.size())));
}

} // namespace journal
