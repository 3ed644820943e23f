/*
 * Reads an entry into the launches that GLib and systemd would each make of it, and writes new
 * entries. Both read overloads go through readWith, which feeds one pass over the file to the two
 * readers; parse has the text whole, so GLib's reading takes it in one go. All of them end in
 * launchesOf, which decides what is returned. compose goes the other way, quoting and then
 * escaping what the readers will undo.
 */
#include "autostart/DesktopEntry.h"

#include "autostart/ExecLine.h"
#include "autostart/GlibReading.h"
#include "autostart/NamedFiles.h"
#include "autostart/SystemdReading.h"

#include "posix/Files.h"
#include "posix/FolderDescriptor.h"

#include <fcntl.h>
#include <glib.h>

#include <algorithm>
#include <array>
#include <functional>

namespace DesktopEntry {
namespace {

constexpr const char* kMainGroup = "Desktop Entry";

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
            // Blanks right after '=' are dropped on reading, so a space at either edge is written
            // as an escape while inner ones stay: " a b " becomes "\sa b\s".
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

std::vector<Launch> launchesOf(std::optional<Launch> glib, std::optional<Launch> systemd,
                               HiddenEntries hidden) {
    std::vector<Launch> launches;
    // Pointers let the loop move out of the two parameters, and their order puts GLib's launch
    // first. Equal launches are not merged, so an entry that both readers accept gives two.
    for (auto* reading : {&glib, &systemd}) {
        if (*reading && (!(*reading)->hidden || hidden == HiddenEntries::Included)) {
            launches.push_back(std::move(**reading));
        }
    }
    return launches;
}

// The launches of the file that `readFile` hands over piece by piece, both
// readers fed from the one read; none when it cannot be read whole.
template <typename ReadFile>
std::vector<Launch> readWith(const ReadFile& readFile, HiddenEntries hidden) {
    GlibReading glib;
    SystemdReading systemd;
    const std::function<void(std::string_view)> take = [&](std::string_view piece) {
        glib.feed(piece);
        systemd.feed(piece);
    };
    // The readers may already hold pieces when a read fails, so they are finished only after a
    // complete one; finish also takes a last line that has no newline.
    return readFile(take) ? launchesOf(glib.finish(), systemd.finish(), hidden)
                          : std::vector<Launch>{};
}

} // namespace

std::vector<Launch> parse(std::string_view text, HiddenEntries hidden) {
    SystemdReading systemd;
    systemd.feed(text);
    return launchesOf(GlibReading::readWhole(text), systemd.finish(), hidden);
}

std::vector<Launch> read(const std::string& path, HiddenEntries hidden) {
    return readWith(
        [&](const auto& take) {
            return posix::readRegularFileInPiecesAt(AT_FDCWD, path, kPieceSize, take);
        },
        hidden);
}

std::vector<Launch> read(const posix::FolderDescriptor& folder, const std::string& name,
                         HiddenEntries hidden) {
    return readWith(
        [&](const auto& take) {
            return posix::readRegularFileInPiecesAt(folder, name, kPieceSize, take);
        },
        hidden);
}

std::optional<std::string> launchedProgram(const std::vector<std::string>& arguments) {
    const auto program = startedProgram(arguments);
    // A bare name such as "foo" gives none, as PATH is not searched here. The empty check must
    // come before front().
    if (!program || program->empty() || program->front() != '/') {
        return std::nullopt;
    }
    return lexicalPath(*program);
}

std::optional<std::string> compose(const std::string& name, const std::string& program) {
    // systemd's generator undoes a backslash in Exec once more than GLib does.
    if (!isValidUtf8(name) || !isValidUtf8(program) || program.find('\\') != std::string::npos) {
        return std::nullopt;
    }
    // Exec is quoted first and escaped second, since a reader unescapes the value before splitting
    // it: /opt/a$b becomes "/opt/a\$b", then "/opt/a\\$b". Escaping also keeps a newline in the
    // name from starting another key line.
    return "[" + std::string(kMainGroup) + "]\nType=Application\nName=" + escapeValue(name) +
           "\nExec=" + escapeValue(quoteExecArgument(program)) + "\nTerminal=false\n";
}

} // namespace DesktopEntry
