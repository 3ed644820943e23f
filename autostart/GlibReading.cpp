#include "autostart/GlibReading.h"

#include "autostart/ExecLine.h"

#include <glib.h>

#include <algorithm>
#include <memory>

namespace DesktopEntry {
namespace {

constexpr const char* kMainGroup = "Desktop Entry";
// A line longer than this is not held: one that is a comment is passed over,
// any other makes the file count as refused.
constexpr std::size_t kMaxLine = 1024 * 1024;
// Lines that only need to be valid are handed to GLib in batches of this size.
constexpr std::size_t kBatch = 64 * 1024;
constexpr std::string_view kCheckedGroup = "[X-Checked]\n";

struct KeyFileDeleter {
    void operator()(GKeyFile* file) const { g_key_file_free(file); }
};
using KeyFile = std::unique_ptr<GKeyFile, KeyFileDeleter>;

std::string takeString(gchar* text) {
    std::string result = text != nullptr ? text : "";
    g_free(text);
    return result;
}

// The value of `key` in [Desktop Entry], "" when it has none. Asked only of a
// key that is there: GLib formats an error message for each one that is not.
std::string stringOf(GKeyFile* file, const char* key) {
    return g_key_file_has_key(file, kMainGroup, key, nullptr)
               ? takeString(g_key_file_get_string(file, kMainGroup, key, nullptr))
               : std::string();
}

bool booleanOf(GKeyFile* file, const char* key) {
    return g_key_file_has_key(file, kMainGroup, key, nullptr) &&
           g_key_file_get_boolean(file, kMainGroup, key, nullptr) != FALSE;
}

// Appends `line` to a text for GLib, ended so that GLib reads it as it stood
// in the file: GLib drops one '\r' before each '\n', and the line read here
// has lost that one already (a last line without '\n' keeps its own).
void appendLine(std::string& text, std::string_view line) {
    text.append(line.data(), line.size());
    text += "\r\n";
}

KeyFile load(std::string_view text) {
    KeyFile file(g_key_file_new());
    if (!g_key_file_load_from_data(file.get(), text.data(), text.size(), G_KEY_FILE_NONE,
                                   nullptr)) {
        file.reset();
    }
    return file;
}

// GLib puts the application's name, quoted for the shell, where Exec says
// "%c" before it splits the line; its '%' are doubled here because the other
// field codes are undone later, argument by argument.
std::string withNameExpanded(const std::string& exec, const std::string& name) {
    std::string quoted;
    for (char c : takeString(g_shell_quote(name.c_str()))) {
        quoted.append(c == '%' ? 2 : 1, c);
    }
    std::string result;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        if (exec[i] == '%' && i + 1 < exec.size()) {
            result += exec[i + 1] == 'c' ? quoted : exec.substr(i, 2);
            ++i;
        } else {
            result += exec[i];
        }
    }
    return result;
}

// GLib's desktop-app launching: the file must load as a key file whose first
// group is [Desktop Entry], and Exec must split by the shell's quoting rules
// as written and once "%c" is put in. Values are taken as GLib's launcher
// takes them, ignoring the errors it ignores.
std::optional<Launch> readAsGlib(std::string_view text) {
    const auto file = load(text);
    if (!file || takeString(g_key_file_get_start_group(file.get())) != kMainGroup ||
        stringOf(file.get(), "Type") != "Application") {
        return std::nullopt;
    }
    const auto exec = stringOf(file.get(), "Exec");
    auto words = shellWords(exec);
    if (words && exec.find("%c") != std::string::npos) {
        const auto shownName = takeString(
            g_key_file_get_locale_string(file.get(), kMainGroup, "Name", nullptr, nullptr));
        words = shellWords(withNameExpanded(exec, shownName));
    }
    if (!words) {
        return std::nullopt;
    }
    return Launch{stringOf(file.get(), "Name"), std::move(*words), stringOf(file.get(), "TryExec"),
                  booleanOf(file.get(), "Hidden")};
}

bool isBlank(char c) {
    return g_ascii_isspace(c);
}

std::string_view withoutLeadingBlanks(std::string_view line) {
    const auto first = std::find_if_not(line.begin(), line.end(), isBlank);
    return line.substr(static_cast<std::size_t>(first - line.begin()));
}

// The key of an assignment as GLib reads it: up to '=', less trailing blanks.
std::string_view keyOf(std::string_view line) {
    auto key = line.substr(0, std::min(line.find('='), line.size()));
    while (!key.empty() && isBlank(key.back())) {
        key.remove_suffix(1);
    }
    return key;
}

// The untranslated keys of [Desktop Entry] that the reading uses.
bool isReadKey(std::string_view key) {
    return key == "Type" || key == "Hidden" || key == "Exec" || key == "Name" || key == "TryExec";
}

// The language of a translated Name ("Name[de]"), when `key` is one.
std::optional<std::string_view> nameLanguage(std::string_view key) {
    if (key.substr(0, 5) != "Name[" || key.back() != ']') {
        return std::nullopt;
    }
    return key.substr(5, key.size() - 6);
}

bool isKeyCharacter(char c) {
    return g_ascii_isalnum(c) || c == '-';
}

bool isLocaleCharacter(char c) {
    return g_ascii_isalnum(c) || c == '-' || c == '_' || c == '.' || c == '@';
}

// Whether GLib surely takes `start` (a line from its first non-blank on) as
// an assignment with a valid key, so that it need not be asked: a key of ASCII
// letters, digits and '-', perhaps with a locale of those and "_.@" in
// brackets, then blanks and '='. "Encoding" is for GLib to judge.
bool isPlainKeyLine(std::string_view start) {
    const auto end = start.end();
    auto at = std::find_if_not(start.begin(), end, isKeyCharacter);
    if (at == start.begin() || std::string_view(start.data(), at - start.begin()) == "Encoding") {
        return false;
    }
    if (at != end && *at == '[') {
        const auto locale = at + 1;
        at = std::find_if_not(locale, end, isLocaleCharacter);
        if (at == locale || at == end || *at != ']') {
            return false;
        }
        ++at;
    }
    at = std::find_if(at, end, [](char c) { return c != ' ' && c != '\t'; });
    return at != end && *at == '=';
}

// The name of a group line that GLib surely takes, when `start` (the line
// from its first non-blank on) is one: printable ASCII but the brackets,
// inside brackets, then blanks at most.
std::optional<std::string> plainGroupName(std::string_view start) {
    const auto close = start.find(']');
    if (start.empty() || start.front() != '[' || close == std::string_view::npos || close == 1) {
        return std::nullopt;
    }
    const auto name = start.substr(1, close - 1);
    const auto rest = start.substr(close + 1);
    const bool plain =
        std::all_of(name.begin(), name.end(),
                    [](char c) { return c >= ' ' && c <= '~' && c != '['; }) &&
        std::all_of(rest.begin(), rest.end(), [](char c) { return c == ' ' || c == '\t'; });
    return plain ? std::optional<std::string>(name) : std::nullopt;
}

// The value of a kept assignment as GLib stores it: from the first non-blank
// after '='.
std::string_view valueOf(std::string_view line) {
    return withoutLeadingBlanks(line.substr(line.find('=') + 1));
}

// Whether GLib would give the kept values back as they stand, so that they
// need not go through GLib: printable ASCII without the backslash of an
// escape, Hidden "true" or "false", and no "%c" in Exec (GLib puts in the
// translated name, which may come from a catalogue).
bool areReadAsTheyStand(const std::map<std::string, std::string>& kept) {
    return std::all_of(kept.begin(), kept.end(), [](const auto& keyAndLine) {
        const auto& [key, line] = keyAndLine;
        const auto value = valueOf(line);
        return std::all_of(value.begin(), value.end(),
                           [](char c) { return c >= ' ' && c <= '~' && c != '\\'; }) &&
               (key != "Hidden" || value == "true" || value == "false") &&
               (key != "Exec" || value.find("%c") == std::string_view::npos);
    });
}

// What readAsGlib makes of values that GLib gives back as they stand.
std::optional<Launch> readAsTheyStand(const std::map<std::string, std::string>& kept) {
    const auto value = [&kept](const char* key) {
        const auto at = kept.find(key);
        return at == kept.end() ? std::string() : std::string(valueOf(at->second));
    };
    auto words = value("Type") == "Application" ? shellWords(value("Exec")) : std::nullopt;
    if (!words) {
        return std::nullopt;
    }
    return Launch{value("Name"), std::move(*words), value("TryExec"), value("Hidden") == "true"};
}

} // namespace

std::optional<Launch> GlibReading::readWhole(std::string_view text) {
    return readAsGlib(text);
}

// The keys of [Desktop Entry] that the reading uses: the untranslated ones
// and Name in the languages GLib picks for "%c", asked of GLib once per entry
// (an entry may have a translated Name for every language there is).
bool GlibReading::matters(std::string_view key) {
    if (isReadKey(key)) {
        return true;
    }
    const auto language = nameLanguage(key);
    if (!language) {
        return false;
    }
    if (m_languages == nullptr) {
        m_languages = g_get_language_names();
    }
    for (const gchar* const* name = m_languages; *name != nullptr; ++name) {
        if (*language == *name) {
            return true;
        }
    }
    return false;
}

void GlibReading::feed(std::string_view piece) {
    feedLines(piece);
}

// GLib's lines end at '\n', a '\r' before it included.
void GlibReading::feedLines(std::string_view text) {
    while (!text.empty() && !m_refused) {
        const auto end = text.find('\n');
        const auto part = text.substr(0, end);
        if (!m_skippingRest) {
            m_line.append(part.data(), std::min(part.size(), kMaxLine + 1 - m_line.size()));
        }
        if (m_line.size() > kMaxLine) {
            takeLongLine();
        }
        if (end == std::string_view::npos) {
            return;
        }
        if (!m_line.empty() && m_line.back() == '\r') {
            m_line.pop_back();
        }
        takeLine(m_line);
        m_line.clear();
        m_skippingRest = false;
        text.remove_prefix(end + 1);
    }
}

// GLib holds no more of a long comment than its first character, and of a
// long assignment it checks the key, not the value; only the value of a key
// that the reading uses, or a long group line, would have to be held whole.
void GlibReading::takeLongLine() {
    const auto start = withoutLeadingBlanks(m_line);
    const bool comment = !start.empty() && (start.front() == '#' || start.front() == '\0');
    const bool assignment = !start.empty() && start.front() != '[' && m_startGroup &&
                            start.find('=') != std::string_view::npos &&
                            !(m_inEntryGroup && matters(keyOf(start)));
    if (assignment) {
        takeLine(m_line);
    }
    m_skippingRest = comment || assignment;
    m_refused = m_refused || !m_skippingRest;
    m_line.clear();
}

void GlibReading::takeLine(std::string_view line) {
    const auto start = withoutLeadingBlanks(line);
    if (start.empty() || start.front() == '#' || start.front() == '\0') {
        return;
    }
    if (start.front() == '[') {
        takeGroup(line);
    } else if (!m_startGroup) {
        m_refused = true; // GLib wants a group first
    } else {
        takeKey(line);
    }
}

// A group line is judged, and its name read, by GLib itself unless its name
// is plainly valid.
void GlibReading::takeGroup(std::string_view line) {
    auto group = plainGroupName(withoutLeadingBlanks(line));
    if (!group) {
        std::string text;
        appendLine(text, line);
        const auto file = load(text);
        if (!file) {
            m_refused = true;
            return;
        }
        group = takeString(g_key_file_get_start_group(file.get()));
    }
    if (!m_startGroup) {
        m_startGroup = *group;
    }
    m_inEntryGroup = *group == kMainGroup;
    m_inStartGroup = *group == *m_startGroup;
}

void GlibReading::takeKey(std::string_view line) {
    // GLib reads a key line only up to a NUL byte.
    line = line.substr(0, std::min(line.find('\0'), line.size()));
    const auto key = keyOf(withoutLeadingBlanks(line));
    const bool assignment = line.find('=') != std::string_view::npos;
    if (m_inEntryGroup && assignment && matters(key)) {
        check(line);                     // the key's name must be valid
        m_kept[std::string(key)] = line; // the last of a repeated key counts
    } else if (!assignment || key != "Encoding" || m_inStartGroup) {
        // GLib judges an Encoding value only in the first group (the batch's
        // group would be a first one); a line without '=' it refuses anywhere.
        check(line);
    }
}

void GlibReading::check(std::string_view line) {
    if (isPlainKeyLine(withoutLeadingBlanks(line))) {
        return;
    }
    if (m_pending.empty()) {
        m_pending = kCheckedGroup;
    }
    appendLine(m_pending, line);
    if (m_pending.size() >= kBatch) {
        checkPending();
    }
}

void GlibReading::checkPending() {
    if (!m_pending.empty() && !load(m_pending)) {
        m_refused = true;
    }
    m_pending.clear();
}

std::optional<Launch> GlibReading::finish() {
    if (!m_line.empty() && !m_refused) {
        takeLine(m_line);
    }
    checkPending();
    if (m_refused || m_startGroup != kMainGroup) {
        return std::nullopt;
    }
    if (areReadAsTheyStand(m_kept)) {
        return readAsTheyStand(m_kept);
    }
    std::string kept = "[" + std::string(kMainGroup) + "]\n";
    for (const auto& [key, line] : m_kept) {
        appendLine(kept, line);
    }
    return readAsGlib(kept);
}

} // namespace DesktopEntry
