#include "autostart/AutostartFolder.h"

#include "autostart/DesktopEntry.h"
#include "posix/Files.h"
#include "posix/Path.h"

#include <glib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

namespace autostart {

namespace {

constexpr std::string_view kEntrySuffix = ".desktop";
// A file name on the usual file systems.
constexpr std::size_t kMaxEntryName = 255;
// Applications that keep their files in one folder start through this program at its top.
constexpr const char* kBundleLauncher = "AppRun";
constexpr int kMaxNameAttempts = 1000;

bool endsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string baseName(const std::string& path) {
    return posix::path::split(path).second;
}

bool isDirectory(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// An application folder (by its ".app" name, or because it is a folder) starts
// through its launcher; anything else is the program itself.
bool isBundle(const std::string& target) {
    return endsWith(baseName(target), ".app") || isDirectory(target);
}

std::string programForTarget(const std::string& target) {
    return isBundle(target) ? target + '/' + kBundleLauncher : target;
}

std::string displayNameForTarget(const std::string& target) {
    auto name = baseName(target);
    if (endsWith(name, ".app") && name.size() > 4) {
        name.resize(name.size() - 4);
    }
    return name;
}

// Entry file names keep to the characters of desktop file ids.
std::string entryStem(const std::string& target) {
    std::string stem = displayNameForTarget(target);
    for (char& c : stem) {
        const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                             (c >= '0' && c <= '9') || c == '-' || c == '_';
        c = allowed ? c : '_';
    }
    return stem.empty() || stem == "_" ? "login-item" : stem;
}

} // namespace

std::optional<Entry> entryForTarget(const std::string& target) {
    auto text = DesktopEntry::compose(displayNameForTarget(target), programForTarget(target));
    if (!text) {
        return std::nullopt;
    }
    return Entry{entryStem(target) + std::string(kEntrySuffix), std::move(*text)};
}

bool isEntryName(std::string_view name) {
    // The autostart generator's rule: any case of the suffix, no hidden file.
    const auto suffix = name.substr(name.size() - std::min(name.size(), kEntrySuffix.size()));
    return name.size() > kEntrySuffix.size() && name.size() <= kMaxEntryName &&
           g_ascii_strncasecmp(suffix.data(), kEntrySuffix.data(), kEntrySuffix.size()) == 0 &&
           name.front() != '.' && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

std::string targetOfProgram(const std::string& program) {
    const auto [folder, name] = posix::path::split(program);
    return name == kBundleLauncher ? folder : program;
}

// Writes the entry as a file without a name (see TemporaryFile), then links
// it to the first free name, so that the list never shows a half-written
// entry, never loses one that appeared meanwhile, and a run killed on the
// way leaves nothing. A name taken by the very same entry, which another run
// made at the same moment, is the one written: two runs never make two.
std::optional<std::string> writeEntry(const std::string& folder, const std::string& target) {
    const auto entry = entryForTarget(target);
    if (!entry) {
        return std::nullopt;
    }
    // 0755 whatever the caller's umask: every user's session reads the all-users list.
    if (::mkdir(folder.c_str(), 0755) == 0) {
        ::chmod(folder.c_str(), 0755);
    }
    const std::string stem = entryStem(target);
    posix::TemporaryFile file(folder, stem, posix::TemporaryFile::Naming::Unnamed);
    const bool complete = file.fd() >= 0 && ::fchmod(file.fd(), 0644) == 0 &&
                          posix::writeAll(file.fd(), entry->text) && file.finish();
    std::optional<std::string> written;
    for (int attempt = 1; complete && !written && attempt <= kMaxNameAttempts; ++attempt) {
        const std::string name =
            attempt == 1 ? entry->fileName
                         : stem + '-' + std::to_string(attempt) + std::string(kEntrySuffix);
        const std::string path = folder + '/' + name;
        if (file.publishAsNew(path)) {
            written = name;
        } else if (errno != EEXIST) {
            break;
        } else if (posix::readRegularFile(path, entry->text.size() + 1) == entry->text) {
            written = name;
        }
    }
    return written;
}

} // namespace autostart
