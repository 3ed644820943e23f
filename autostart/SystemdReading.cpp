#include "autostart/SystemdReading.h"

#include <glib.h>

#include <algorithm>
#include <array>

namespace DesktopEntry {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// The generator refuses a file with a longer line, joined lines included.
constexpr std::size_t kMaxLine = 1024 * 1024;

// Its line reader ends a line at "\n", "\r" or NUL; one run of line ends
// counts once as long as no kind repeats in it and nothing follows a NUL.
enum LineEnd : unsigned { kNoEnd = 0, kNewline = 1, kReturn = 2, kNul = 4 };

unsigned lineEndOf(char c) {
    return c == '\n' ? kNewline : c == '\r' ? kReturn : c == '\0' ? kNul : kNoEnd;
}

// The generator's blanks. Tested a character at a time: every entry's every
// byte passes through here.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string_view trim(std::string_view text) {
    const auto first = std::find_if_not(text.begin(), text.end(), isBlank);
    const auto last = std::find_if_not(text.rbegin(), text.rend(), isBlank).base();
    return first < last ? text.substr(static_cast<std::size_t>(first - text.begin()),
                                      static_cast<std::size_t>(last - first))
                        : std::string_view();
}

bool isComment(std::string_view line) {
    const auto first = std::find_if_not(line.begin(), line.end(), isBlank);
    return first != line.end() && (*first == '#' || *first == ';');
}

// An odd number of backslashes at the end: the last one is not escaped itself.
bool endsInEscape(std::string_view line) {
    const auto last = line.find_last_not_of('\\');
    const auto run = line.size() - (last == std::string_view::npos ? 0 : last + 1);
    return run % 2 == 1;
}

bool isTrue(std::string_view value) {
    constexpr std::array<std::string_view, 6> kTrue = {"1", "yes", "y", "true", "t", "on"};
    return std::any_of(kTrue.begin(), kTrue.end(), [value](std::string_view word) {
        return value.size() == word.size() &&
               g_ascii_strncasecmp(value.data(), word.data(), value.size()) == 0;
    });
}

// The generator's string escapes; any other one makes it refuse the file.
std::optional<std::string> unescape(std::string_view value) {
    constexpr std::string_view kEscaped = "sntr\\;";
    constexpr std::string_view kMeant = " \n\t\r\\;";
    std::string result;
    result.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\') {
            result += value[i];
            continue;
        }
        const auto known =
            i + 1 < value.size() ? kEscaped.find(value[++i]) : std::string_view::npos;
        if (known == std::string_view::npos) {
            return std::nullopt;
        }
        result += kMeant[known];
    }
    return result;
}

using Values = SystemdReading::Values;

// One key of [Desktop Entry] that the generator reads: where its value goes,
// or none for the strings it checks but does not use here.
struct Key {
    std::string_view name;
    std::optional<std::string> Values::*slot;
};

constexpr std::array<Key, 8> kStringKeys = {{
    {"Name", &Values::name},
    {"Exec", &Values::exec},
    {"Type", &Values::type},
    {"Path", nullptr},
    {"TryExec", &Values::tryExec},
    {"AutostartCondition", nullptr},
    {"X-KDE-autostart-condition", nullptr},
    {"X-GNOME-Autostart-Phase", nullptr},
}};

// Notes one assignment of [Desktop Entry]; false when the file is refused. A
// repeated string key keeps its first value, unchecked after that.
bool take(std::string_view key, std::string_view value, Values& values, unsigned& seen) {
    if (key == "Hidden" || key == "X-systemd-skip") {
        (key == "Hidden" ? values.hidden : values.skipped) = isTrue(value);
        return true;
    }
    // The generator makes no unit for an entry of a startup phase.
    values.skipped = values.skipped || key == "X-GNOME-Autostart-Phase";
    const auto found = std::find_if(kStringKeys.begin(), kStringKeys.end(),
                                    [key](const Key& known) { return known.name == key; });
    const unsigned bit = 1U << (found - kStringKeys.begin());
    if (found == kStringKeys.end() || (seen & bit) != 0) {
        return true;
    }
    seen |= bit;
    auto text = unescape(value);
    if (text && found->slot != nullptr) {
        values.*(found->slot) = std::move(text);
        return true;
    }
    return text.has_value();
}

// Appends one character to the word being built, which starts it.
void extend(std::optional<std::string>& word, char c) {
    if (!word) {
        word.emplace();
    }
    *word += c;
}

// The generator's word splitting: blanks separate, single and double quotes
// group, a backslash takes the next character as it is (C escapes are undone
// afterwards, word by word), and an unclosed quote ends with the value.
std::vector<std::string> splitWords(std::string_view exec) {
    std::vector<std::string> words;
    std::optional<std::string> word;
    char quote = 0;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (c == '\\') {
            if (i + 1 < exec.size()) { // a backslash at the very end is dropped
                extend(word, exec[++i]);
            }
        } else if (quote != 0 ? c == quote : (c == '"' || c == '\'')) {
            quote = quote != 0 ? 0 : c;
            word = word.value_or("");
        } else if (quote == 0 && isBlank(c)) {
            if (word) {
                words.push_back(std::move(*word));
            }
            word.reset();
        } else {
            extend(word, c);
        }
    }
    if (word) {
        words.push_back(std::move(*word));
    }
    return words;
}

// The number that the `digits` characters at `text[i]` spell in `base`; none
// when one is not a digit of it.
std::optional<unsigned long> numberAt(std::string_view text, std::size_t i, std::size_t digits,
                                      int base) {
    if (i + digits > text.size()) {
        return std::nullopt;
    }
    unsigned long value = 0;
    for (std::size_t k = i; k < i + digits; ++k) {
        const int digit = base == 16 ? g_ascii_xdigit_value(text[k]) : g_ascii_digit_value(text[k]);
        if (digit < 0 || digit >= base) {
            return std::nullopt;
        }
        value = value * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
    }
    return value;
}

// The C escape at `text[i]` (past its backslash) as the generator undoes it in
// an Exec word, with how many characters it takes; none for an unknown one or NUL.
std::optional<std::pair<std::string, std::size_t>> cEscape(std::string_view text, std::size_t i) {
    constexpr std::string_view kLetters = "abfnrtv\\\"'s";
    constexpr std::string_view kMeant = "\a\b\f\n\r\t\v\\\"' ";
    if (i >= text.size()) {
        return std::nullopt;
    }
    if (const auto known = kLetters.find(text[i]); known != std::string_view::npos) {
        return std::make_pair(std::string(1, kMeant[known]), std::size_t{1});
    }
    struct Form {
        char letter;
        std::size_t digits;
        int base;
    };
    constexpr std::array<Form, 3> kForms = {{{'x', 2, 16}, {'u', 4, 16}, {'U', 8, 16}}};
    for (const auto& form : kForms) {
        const auto value =
            text[i] == form.letter ? numberAt(text, i + 1, form.digits, form.base) : std::nullopt;
        if (value && *value != 0 && (form.letter == 'x' || g_unichar_validate(*value))) {
            if (form.letter == 'x') {
                return std::make_pair(std::string(1, static_cast<char>(*value)), std::size_t{3});
            }
            std::array<char, 8> utf8{};
            const auto length = g_unichar_to_utf8(static_cast<gunichar>(*value), utf8.data());
            return std::make_pair(std::string(utf8.data(), static_cast<std::size_t>(length)),
                                  form.digits + 1);
        }
    }
    const auto octal = numberAt(text, i, 3, 8);
    if (octal && *octal != 0 && *octal < 256) {
        return std::make_pair(std::string(1, static_cast<char>(*octal)), std::size_t{3});
    }
    return std::nullopt;
}

// A word's C escapes undone; none when one is not valid.
std::optional<std::string> cUnescaped(std::string_view word) {
    std::string result;
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (word[i] != '\\') {
            result += word[i];
            continue;
        }
        const auto escape = cEscape(word, i + 1);
        if (!escape) {
            return std::nullopt;
        }
        result += escape->first;
        i += escape->second;
    }
    return result;
}

// The field codes that the generator drops where one stands as a whole word.
bool isFieldCode(const std::string& word) {
    constexpr std::string_view kCodes = "fFuUdDnNickvm";
    return word.size() == 2 && word[0] == '%' && kCodes.find(word[1]) != std::string_view::npos;
}

// The words of Exec as the generator puts them into the unit; none when it
// makes no unit of them.
std::optional<std::vector<std::string>> execWords(std::string_view exec) {
    std::vector<std::string> words;
    for (const auto& split : splitWords(exec)) {
        auto word = cUnescaped(split);
        if (!word) {
            return std::nullopt;
        }
        if (words.empty() || !isFieldCode(*word)) {
            words.push_back(std::move(*word));
        }
    }
    return words;
}

} // namespace

void SystemdReading::feed(std::string_view piece) {
    while (!piece.empty() && !m_refused) {
        if (m_lineEnd != kNoEnd) {
            const unsigned end = lineEndOf(piece.front());
            const bool sameRun = end != kNoEnd && (m_lineEnd & (kNul | end)) == 0;
            m_lineEnd = sameRun ? m_lineEnd | end : kNoEnd;
            piece.remove_prefix(sameRun ? 1 : 0);
            continue;
        }
        const auto end =
            static_cast<std::size_t>(std::find_if(piece.begin(), piece.end(),
                                                  [](char c) { return lineEndOf(c) != kNoEnd; }) -
                                     piece.begin());
        if (m_line.size() + end > kMaxLine) {
            m_refused = true;
            return;
        }
        if (end == piece.size()) { // the line goes on in the next piece
            m_line.append(piece.data(), end);
            return;
        }
        if (m_line.empty()) {
            takeLine(piece.substr(0, end));
        } else {
            m_line.append(piece.data(), end);
            takeLine(m_line);
            m_line.clear();
        }
        m_lineEnd = lineEndOf(piece[end]);
        piece.remove_prefix(end + 1);
    }
}

// A line as the generator's file reader gives it: comments are dropped before
// lines are joined, and the byte-order mark goes from the first line that has one.
void SystemdReading::takeLine(std::string_view line) {
    if (isComment(line)) {
        return;
    }
    if (!m_byteOrderMarkSeen && line.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
        line.remove_prefix(kByteOrderMark.size());
        m_byteOrderMarkSeen = true;
    }
    if (m_continuing) {
        if (m_continuation.size() + line.size() > kMaxLine) {
            m_refused = true;
            return;
        }
        m_continuation += line;
    }
    if (endsInEscape(line)) {
        if (!m_continuing) {
            m_continuation.assign(line);
            m_continuing = true;
        }
        m_continuation.back() = ' ';
        return;
    }
    parseLine(m_continuing ? std::string_view(m_continuation) : line);
    m_continuing = false;
    m_continuation.clear();
}

void SystemdReading::parseLine(std::string_view line) {
    line = trim(line);
    if (line.empty()) {
        return;
    }
    if (!g_utf8_validate(line.data(), static_cast<gssize>(line.size()), nullptr) ||
        (line.front() == '[' && line.back() != ']')) {
        m_refused = true;
    } else if (line.front() == '[') {
        m_inEntryGroup = line == "[Desktop Entry]";
    } else if (const auto equals = line.find('=');
               m_inEntryGroup && equals != std::string_view::npos &&
               !take(trim(line.substr(0, equals)), trim(line.substr(equals + 1)), m_values,
                     m_seenKeys)) {
        m_refused = true;
    }
}

std::optional<Launch> SystemdReading::finish() {
    if (!m_line.empty() && !m_refused) {
        takeLine(m_line);
    }
    if (m_continuing && !m_refused) {
        parseLine(m_continuation);
    }
    if (m_refused || m_values.type != "Application" || m_values.skipped || !m_values.exec) {
        return std::nullopt;
    }
    auto words = execWords(*m_values.exec);
    if (!words || words->empty()) {
        return std::nullopt;
    }
    // The generator looks a relative program up from its working folder, the
    // root, when the name has a '/', and writes the absolute path into the unit.
    auto& program = words->front();
    if (!program.empty() && program.front() != '/' && program.find('/') != std::string::npos) {
        program.insert(0, 1, '/');
    }
    return Launch{m_values.name.value_or(""), std::move(*words), m_values.tryExec.value_or(""),
                  m_values.hidden};
}

} // namespace DesktopEntry
