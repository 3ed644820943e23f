#include "DesktopEntry.h"

#include "SystemdReading.h"

#include "Files.h"
#include "Path.h"

#include <glib.h>

#include <memory>

namespace DesktopEntry {
namespace {

constexpr const char* kMainGroup = "Desktop Entry";

struct KeyFileDeleter {
    void operator()(GKeyFile* file) const { g_key_file_free(file); }
};

std::string takeString(gchar* text) {
    std::string result = text != nullptr ? text : "";
    g_free(text);
    return result;
}

// GLib's desktop-app launching: the file must load as a key file whose first
// group is [Desktop Entry], and Exec is split by the shell's quoting rules.
// Values are taken as GLib's launcher takes them, ignoring the errors it ignores.
std::optional<Launch> readAsGlib(std::string_view text) {
    std::unique_ptr<GKeyFile, KeyFileDeleter> file(g_key_file_new());
    if (!g_key_file_load_from_data(file.get(), text.data(), text.size(), G_KEY_FILE_NONE,
                                   nullptr) ||
        takeString(g_key_file_get_start_group(file.get())) != kMainGroup ||
        takeString(g_key_file_get_string(file.get(), kMainGroup, "Type", nullptr)) !=
            "Application" ||
        g_key_file_get_boolean(file.get(), kMainGroup, "Hidden", nullptr)) {
        return std::nullopt;
    }
    const auto exec = takeString(g_key_file_get_string(file.get(), kMainGroup, "Exec", nullptr));
    gchar** words = nullptr;
    if (exec.empty() || !g_shell_parse_argv(exec.c_str(), nullptr, &words, nullptr)) {
        return std::nullopt;
    }
    Launch launch{takeString(g_key_file_get_string(file.get(), kMainGroup, "Name", nullptr)), {}};
    for (gchar** word = words; *word != nullptr; ++word) {
        launch.arguments.emplace_back(*word);
    }
    g_strfreev(words);
    return launch;
}

// `env` started through PATH or from its usual places.
bool isEnv(const std::string& program) {
    return program == "env" || program == "/usr/bin/env" || program == "/bin/env";
}

// What env takes for a variable assignment rather than the program.
bool isAssignment(const std::string& argument) {
    const auto equals = argument.find('=');
    return equals != std::string::npos && equals > 0 && argument.front() != '-';
}

// NUL counts as invalid here: no entry value may hold one.
bool isValidUtf8(const std::string& text) {
    return g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr);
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

// Turns "%%" back into "%"; any other field code has no place in a program path.
std::optional<std::string> undoPercentEscapes(const std::string& argument) {
    std::string result;
    for (std::size_t i = 0; i < argument.size(); ++i) {
        if (argument[i] == '%') {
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

std::vector<Launch> parse(std::string_view text) {
    std::vector<Launch> launches;
    for (auto launch : {readAsGlib(text), readAsSystemd(text)}) {
        if (launch) {
            launches.push_back(std::move(*launch));
        }
    }
    return launches;
}

std::vector<Launch> read(const std::string& path) {
    const auto text = posix::readRegularFile(path, kMaxFileSize);
    return text ? parse(*text) : std::vector<Launch>{};
}

std::optional<std::string> launchedProgram(const std::vector<std::string>& arguments) {
    auto argument = arguments.begin();
    if (argument != arguments.end() && isEnv(*argument)) {
        ++argument;
        while (argument != arguments.end() && isAssignment(*argument)) {
            ++argument;
        }
    }
    if (argument == arguments.end()) {
        return std::nullopt;
    }
    auto program = undoPercentEscapes(*argument);
    if (!program || program->empty() || program->front() != '/') {
        return std::nullopt;
    }
    return posix::path::normalised(*program);
}

std::optional<std::string> compose(const std::string& name, const std::string& program) {
    if (!isValidUtf8(name) || !isValidUtf8(program)) {
        return std::nullopt;
    }
    return "[" + std::string(kMainGroup) + "]\nType=Application\nName=" + escapeValue(name) +
           "\nExec=" + escapeValue(quoteExecArgument(program)) + "\nTerminal=false\n";
}

} // namespace DesktopEntry
