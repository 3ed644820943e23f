/*
 * Turns an entry's text into at most one Launch. readAsSystemd goes line by line, remembers the
 * current group and hands the trimmed key and value of each [Desktop Entry] assignment to take,
 * which unescapes and stores the ones it needs. The values are judged and Exec is split only after
 * the last line, so a refusal anywhere drops the whole file, whatever was read before it.
 */
#include "SystemdReading.h"

#include <glib.h>

#include <array>

namespace DesktopEntry {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kBlanks = " \t\n\r";

std::string_view trim(std::string_view text) {
    const auto first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

bool isTrue(std::string_view value) {
    constexpr std::array<std::string_view, 6> kTrue = {"1", "yes", "y", "true", "t", "on"};
    for (auto word : kTrue) {
        if (value.size() == word.size() &&
            g_ascii_strncasecmp(value.data(), word.data(), value.size()) == 0) {
            return true;
        }
    }
    return false;
}

// The generator's string escapes; any other one makes it refuse the file.
std::optional<std::string> unescape(std::string_view value) {
    std::string result;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\') {
            result += value[i];
            continue;
        }
        // A lone backslash at the end gives NUL, which is not in the table and so refuses the
        // value.
        const char next = i + 1 < value.size() ? value[++i] : '\0';
        // The letters stand at even places, so half the place is the index of the result: 't' is
        // at 4, and 4 / 2 = 2 picks the tab. The spaces between them would match too, hence the
        // separate test for ' '.
        const auto known = std::string_view("s n t r \\").find(next);
        if (next == ' ' || known == std::string_view::npos) {
            return std::nullopt;
        }
        result += std::string_view(" \n\t\r\\")[known / 2];
    }
    return result;
}

// The generator's word splitting: blanks separate, single and double quotes
// group, a backslash takes the next character as it is, and an unclosed quote
// ends with the value.
std::vector<std::string> splitWords(std::string_view exec) {
    std::vector<std::string> words;
    // No value means that no word has begun, which differs from an empty word: a pair of quotes
    // with nothing inside gives one empty argument.
    std::optional<std::string> word;
    char quote = 0;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        // Tested before the quotes, so a backslash also works inside single quotes. As the last
        // character it has nothing to take and is kept as it is.
        if (c == '\\' && i + 1 < exec.size()) {
            word = word.value_or("") + exec[++i];
        } else if (quote != 0 ? c == quote : (c == '"' || c == '\'')) {
            quote = quote != 0 ? 0 : c;
            word = word.value_or("");
        } else if (quote == 0 && kBlanks.find(c) != std::string_view::npos) {
            if (word) {
                words.push_back(std::move(*word));
            }
            word.reset();
        } else {
            word = word.value_or("") + c;
        }
    }
    if (word) {
        words.push_back(std::move(*word));
    }
    return words;
}

struct Values {
    std::optional<std::string> name, exec, type;
    bool hidden = false;
};

// Notes one assignment of [Desktop Entry]; false when the file is refused.
bool take(std::string_view key, std::string_view value, Values& values) {
    std::optional<std::string>* slot = key == "Name"   ? &values.name
                                       : key == "Exec" ? &values.exec
                                       : key == "Type" ? &values.type
                                                       : nullptr;
    // Unlike the keys with a slot, a repeated Hidden overwrites the earlier one.
    if (key == "Hidden") {
        values.hidden = isTrue(value);
    }
    // Leaving before unescape means a bad escape in a repeated or unneeded key does not refuse the
    // file.
    if (slot == nullptr || *slot) { // the first of a repeated key counts
        return true;
    }
    *slot = unescape(value);
    return slot->has_value();
}

} // namespace

std::optional<Launch> readAsSystemd(std::string_view text) {
    if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
        text.remove_prefix(kByteOrderMark.size());
    }
    Values values;
    std::string_view group;
    while (!text.empty()) {
        // The length is given because the set contains a NUL, which would otherwise end it.
        const auto end = text.find_first_of(std::string_view("\n\r\0", 3));
        const auto line = trim(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (line.empty() || line.front() == '#' || line.front() == ';') {
            continue;
        }
        // Comments were passed over above, so they may hold invalid UTF-8; a line in another group
        // may not.
        if (!g_utf8_validate(line.data(), static_cast<gssize>(line.size()), nullptr)) {
            return std::nullopt;
        }
        if (line.front() == '[') {
            // A lone "[" fails here too, so the size is at least 2 when the brackets are cut off.
            if (line.back() != ']') {
                return std::nullopt;
            }
            group = line.substr(1, line.size() - 2);
            continue;
        }
        const auto equals = line.find('=');
        if (group == "Desktop Entry" && equals != std::string_view::npos &&
            !take(trim(line.substr(0, equals)), trim(line.substr(equals + 1)), values)) {
            return std::nullopt;
        }
    }
    if (values.type != "Application" || values.hidden || !values.exec) {
        return std::nullopt;
    }
    auto words = splitWords(*values.exec);
    if (words.empty()) {
        return std::nullopt;
    }
    return Launch{values.name.value_or(""), std::move(words)};
}

} // namespace DesktopEntry
