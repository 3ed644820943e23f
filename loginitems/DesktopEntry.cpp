/*
 * Converts between desktop entry text and the name and program that a login item needs. Reading
 * works in layers: read loads a file of bounded size, parse checks the text and undoes the
 * format's escapes, and execProgram then undoes the Exec quoting and percent doubling on the
 * stored value. Writing through compose applies those layers in reverse, so a change to one
 * direction needs its counterpart in the other. Failure is reported as an empty optional.
 */
#include "DesktopEntry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <set>
#include <vector>

namespace DesktopEntry {
namespace {

constexpr std::string_view kMainGroup = "[Desktop Entry]";

// Besides stray or missing continuation bytes, this refuses NUL, overlong forms, surrogates and
// codes above U+10FFFF.
bool isValidUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = lead < 0x80           ? 1
                             : (lead >> 5) == 0x6  ? 2
                             : (lead >> 4) == 0xE  ? 3
                             : (lead >> 3) == 0x1E ? 4
                                                   : 0;
        if (length == 0 || lead == 0 || i + length > text.size()) {
            return false;
        }
        // The mask keeps the lead byte's payload bits. For E2 82 AC, length is 3 and the mask
        // 0x0F, leaving 2; the loop then makes 0x82 and finally 0x20AC.
        std::uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            code = (code << 6) | (next & 0x3F);
        }
        // Indexed by sequence length, the smallest code that needs that many bytes. C0 80 decodes
        // to 0, below 0x80, and is refused as overlong.
        static constexpr std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        i += length;
    }
    return true;
}

std::string_view trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    // The second search cannot fail, because a character outside the set was just found. Dropping
    // '\r' lets lines ending in CRLF parse.
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// Key names are ASCII letters, digits and '-', optionally with a [locale].
bool isKeyName(std::string_view key) {
    const auto bracket = key.find('[');
    const auto base = key.substr(0, bracket);
    if (base.empty()) {
        return false;
    }
    for (char c : base) {
        const bool alnum =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (!alnum && c != '-') {
            return false;
        }
    }
    // The first bracket or '=' after the opening one must be the final ']'. In "Name[de]" the
    // bracket is at 4 and the size is 8, so it must be found at offset 2 of "de]". "Name[]" fails
    // the size test.
    return bracket == std::string_view::npos ||
           (key.back() == ']' && key.size() > bracket + 2 &&
            key.substr(bracket + 1).find_first_of("[]=") == key.size() - bracket - 2);
}

// Undoes the format's string escapes; other backslash pairs stay as written,
// for the Exec quoting that comes after.
std::string unescapeValue(std::string_view value) {
    std::string result;
    result.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A backslash that ends the value has nothing to escape and is kept.
        if (value[i] != '\\' || i + 1 == value.size()) {
            result += value[i];
            continue;
        }
        switch (value[++i]) {
        case 's':
            result += ' ';
            break;
        case 'n':
            result += '\n';
            break;
        case 't':
            result += '\t';
            break;
        case 'r':
            result += '\r';
            break;
        case '\\':
            result += '\\';
            break;
        default:
            result += '\\';
            result += value[i];
        }
    }
    return result;
}

std::string escapeValue(std::string_view value) {
    std::string result;
    for (std::size_t i = 0; i < value.size(); ++i) {
        switch (value[i]) {
        case '\\':
            result += "\\\\";
            break;
        case '\n':
            result += "\\n";
            break;
        case '\t':
            result += "\\t";
            break;
        case '\r':
            result += "\\r";
            break;
        case ' ':
            // Only spaces at the ends need escaping, because parse trims the raw value and would
            // lose them.
            result += i == 0 || i + 1 == value.size() ? "\\s" : " ";
            break;
        default:
            result += value[i];
        }
    }
    return result;
}

// Quotes one Exec argument: inside double quotes, '"', '`', '$' and '\' take a
// backslash, and '%' is doubled because it starts a field code.
std::string quoteExecArgument(std::string_view argument) {
    std::string result = "\"";
    for (char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            result += '\\';
        }
        result += c;
        if (c == '%') {
            result += '%';
        }
    }
    return result + '"';
}

// Reads the first argument of an unescaped Exec value, quoted or not.
std::optional<std::string> firstExecArgument(std::string_view exec) {
    std::size_t i = exec.find_first_not_of(" \t\n");
    if (i == std::string_view::npos) {
        return std::nullopt;
    }
    std::string argument;
    if (exec[i] != '"') {
        const auto end = exec.find_first_of(" \t\n", i);
        // The length is end - i only when an end was found; npos is passed on as it is, to take
        // the rest of the value.
        argument = exec.substr(i, end == std::string_view::npos ? end : end - i);
        if (argument.find_first_of("\"'\\`$") != std::string::npos) {
            return std::nullopt;
        }
        return argument;
    }
    for (++i; i < exec.size(); ++i) {
        if (exec[i] == '"') {
            return argument;
        }
        // The escaped character is taken literally, so \" adds a quote instead of closing the
        // argument.
        if (exec[i] == '\\' && i + 1 < exec.size()) {
            ++i;
        }
        argument += exec[i];
    }
    return std::nullopt; // the quote never closes
}

// Turns "%%" back into "%"; any other field code has no place in a program path.
std::optional<std::string> undoPercentEscapes(const std::string& argument) {
    std::string result;
    for (std::size_t i = 0; i < argument.size(); ++i) {
        if (argument[i] == '%') {
            // "100%%" becomes "100%", while "%f" or a lone final '%' gives none.
            if (i + 1 == argument.size() || argument[i + 1] != '%') {
                return std::nullopt;
            }
            ++i;
        }
        result += argument[i];
    }
    return result;
}

} // namespace

std::optional<Entry> parse(std::string_view text) {
    if (!isValidUtf8(text)) {
        return std::nullopt;
    }
    Entry entry;
    std::set<std::string, std::less<>> seenKeys;
    int group = 0; // 0: before any group, 1: [Desktop Entry], 2: a later group
    while (!text.empty()) {
        const auto end = text.find('\n');
        const auto line = trim(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (line.empty() || line.front() == '#') {
            continue;
        }
        if (line.front() == '[') {
            // The first bracket after the opening one must be the last character, so "[A]B]" is
            // refused.
            if (line.back() != ']' || line.find_first_of("[]", 1) != line.size() - 1) {
                return std::nullopt;
            }
            if (group == 0 && line != kMainGroup) {
                return std::nullopt;
            }
            // A repeated [Desktop Entry] header also counts as a later group, so its keys cannot
            // override the first one's.
            group = group == 0 ? 1 : 2;
            continue;
        }
        const auto equals = line.find('=');
        if (equals == std::string_view::npos || group == 0) {
            return std::nullopt;
        }
        const auto key = trim(line.substr(0, equals));
        if (!isKeyName(key)) {
            return std::nullopt;
        }
        // Keys of later groups must still be well formed, but they may repeat and their values are
        // ignored.
        if (group != 1) {
            continue;
        }
        // The whole key is compared, locale included: "Name" and "Name[de]" can stand together,
        // but two "Name" lines refuse the entry.
        if (!seenKeys.emplace(key).second) {
            return std::nullopt;
        }
        // Trimming must come before unescaping, otherwise a leading or trailing space written as
        // \s would be lost.
        const auto value = unescapeValue(trim(line.substr(equals + 1)));
        if (key == "Name") {
            entry.name = value;
        } else if (key == "Exec") {
            entry.exec = value;
        }
    }
    if (group == 0) {
        return std::nullopt;
    }
    return entry;
}

std::optional<Entry> read(const std::string& path) {
    // O_NONBLOCK keeps a FIFO from blocking the open; it is then refused as not regular.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat info {};
    std::string text;
    // Type and size are taken from the open descriptor, so they describe the very file that is
    // read below, even if the path is replaced meanwhile.
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
              static_cast<std::size_t>(info.st_size) <= kMaxFileSize;
    if (ok) {
        // One byte more than the file holds tells whether it grew since fstat.
        const auto size = static_cast<std::size_t>(info.st_size);
        text.resize(size + 1);
        std::size_t filled = 0;
        ssize_t got = 0;
        // Reads may come up short, so this goes on until the end of the file, an error or a full
        // buffer.
        while (filled < text.size() &&
               (got = ::read(fd, text.data() + filled, text.size() - filled)) > 0) {
            filled += static_cast<std::size_t>(got);
        }
        // For a file of 10 bytes the buffer holds 11; filling all 11 means it grew, and it is
        // refused. A file that shrank is parsed as far as it was read.
        ok = got >= 0 && filled <= size;
        text.resize(filled);
    }
    ::close(fd);
    return ok ? parse(text) : std::nullopt;
}

std::optional<std::string> execProgram(std::string_view exec) {
    auto argument = firstExecArgument(exec);
    if (!argument) {
        return std::nullopt;
    }
    // Percent codes are undone after the quoting, the reverse of quoteExecArgument, and the path
    // is tested only in its final form.
    auto program = undoPercentEscapes(*argument);
    if (!program || program->empty() || program->front() != '/') {
        return std::nullopt;
    }
    return program;
}

std::optional<std::string> compose(const std::string& name, const std::string& program) {
    if (!isValidUtf8(name) || !isValidUtf8(program)) {
        return std::nullopt;
    }
    // The program is quoted first and escaped second. /opt/a$b becomes "/opt/a\$b" with its
    // quotes, then "/opt/a\\$b" in the file; parse and execProgram take these off in the opposite
    // order.
    return std::string(kMainGroup) + "\nType=Application\nName=" + escapeValue(name) +
           "\nExec=" + escapeValue(quoteExecArgument(program)) + "\nTerminal=false\n";
}

} // namespace DesktopEntry
