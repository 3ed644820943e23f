/*
 * Reads desktop entries the way two different readers would, and writes the text of new ones. The
 * same text is fed to a GLib and a systemd reading side by side, and each yields at most one
 * launch, so a caller gets none, one or two, GLib's first. A launch's arguments can then be
 * reduced to the absolute path of the program they start.
 */
#include "DesktopEntry.h"

#include "ExecLine.h"
#include "GlibReading.h"
#include "SystemdReading.h"

#include "Files.h"
#include "Path.h"

#include <fcntl.h>
#include <glib.h>

#include <algorithm>
#include <array>

namespace DesktopEntry {
namespace {

constexpr const char* kMainGroup = "Desktop Entry";

// A process's own root folder, as /proc shows it, is the root.
std::string withoutOwnRoot(std::string path) {
    constexpr std::array<std::string_view, 2> kOwnRoots = {"/proc/self/root",
                                                           "/proc/thread-self/root"};
    // Stripping one prefix can uncover the other, so passes repeat until one changes nothing:
    // "/proc/thread-self/root/proc/self/root/bin/x" needs a second pass to become "/bin/x".
    for (bool stripped = true; stripped;) {
        stripped = false;
        for (const auto root : kOwnRoots) {
            if (posix::path::isWithin(path, std::string(root))) {
                path = path.size() == root.size() ? "/" : path.substr(root.size());
                stripped = true;
            }
        }
    }
    return path;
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
            // Only a space at either end is escaped, since readers may trim it there; " a b"
            // becomes "\sa b".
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

std::vector<Launch> launchesOf(GlibReading& glib, SystemdReading& systemd, HiddenEntries hidden) {
    std::vector<Launch> launches;
    // The readings are judged separately, so one that yields nothing or is hidden does not
    // suppress the other's launch.
    for (auto launch : {glib.finish(), systemd.finish()}) {
        if (launch && (!launch->hidden || hidden == HiddenEntries::Included)) {
            launches.push_back(std::move(*launch));
        }
    }
    return launches;
}

} // namespace

std::vector<Launch> parse(std::string_view text, HiddenEntries hidden) {
    GlibReading glib;
    SystemdReading systemd;
    if (!text.empty()) {
        glib.feed(text);
        systemd.feed(text);
    }
    return launchesOf(glib, systemd, hidden);
}

std::vector<Launch> read(const std::string& path, HiddenEntries hidden) {
    return read(AT_FDCWD, path, hidden);
}

std::vector<Launch> read(int folder, const std::string& name, HiddenEntries hidden) {
    GlibReading glib;
    SystemdReading systemd;
    const bool whole =
        posix::readRegularFileInPiecesAt(folder, name, kPieceSize, [&](std::string_view piece) {
            glib.feed(piece);
            systemd.feed(piece);
        });
    // After an incomplete read nothing is returned, because a line not yet seen, such as
    // Hidden=true, could change the result.
    return whole ? launchesOf(glib, systemd, hidden) : std::vector<Launch>{};
}

std::optional<std::string> launchedProgram(const std::vector<std::string>& arguments) {
    const auto program = startedProgram(arguments);
    // A bare name such as "sh" gives none; PATH is not searched here.
    if (!program || program->empty() || program->front() != '/') {
        return std::nullopt;
    }
    return withoutOwnRoot(posix::path::normalised(*program));
}

std::optional<std::string> compose(const std::string& name, const std::string& program) {
    if (!isValidUtf8(name) || !isValidUtf8(program)) {
        return std::nullopt;
    }
    // The program is quoted for Exec first and escaped as a value second, as a reader undoes the
    // two in reverse: /opt/a$b is quoted as "/opt/a\$b" and written as "/opt/a\\$b". Escaping also
    // keeps a newline in the name from starting another key.
    return "[" + std::string(kMainGroup) + "]\nType=Application\nName=" + escapeValue(name) +
           "\nExec=" + escapeValue(quoteExecArgument(program)) + "\nTerminal=false\n";
}

} // namespace DesktopEntry
