#pragma once

// Structured entries in the system journal, for an administrator's record of
// what a program did. Every entry carries SYSLOG_IDENTIFIER (one name for
// all the programs of the package), MESSAGE, PRIORITY and the fields given,
// each name prefixed with the package's field prefix (ZVD_). Where there is
// no journal the entry is dropped: nothing fails and no file is written.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace journal {

// The syslog priorities used here.
enum class Priority { Error = 3, Warning = 4, Notice = 5, Info = 6 };

class Entry {
public:
    explicit Entry(std::string message, Priority priority = Priority::Info);

    // Adds a field; `name` is upper case without the prefix ("ACTION"). An
    // empty value adds nothing.
    Entry& field(std::string_view name, std::string_view value);
    Entry& field(std::string_view name, long long value);

    // Hands the entry to the journal; no error is reported.
    void send() const;

private:
    std::string m_message;
    Priority m_priority;
    std::vector<std::pair<std::string, std::string>> m_fields;
};

} // namespace journal
