#include "posix/Mounts.h"

#include "posix/Files.h"
#include "posix/Path.h"

namespace posix {
namespace {

constexpr const char* kOwnMountInfo = "/proc/self/mountinfo";
// Far above the table of any real machine; a table that is larger is not read.
constexpr std::size_t kMaxMountInfoBytes = 64 * 1024 * 1024;
// The fifth field of a mountinfo line is the mount point.
constexpr int kMountPointField = 4;

bool isOctalDigit(char c) {
    return c >= '0' && c <= '7';
}

// The kernel writes a space, tab, newline or backslash in a path as '\' and three octal digits.
std::string decodeEscapes(std::string_view field) {
    std::string path;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && isOctalDigit(field[i + 1]) &&
            isOctalDigit(field[i + 2]) && isOctalDigit(field[i + 3])) {
            path += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                      (field[i + 3] - '0'));
            i += 3;
        } else {
            path += field[i];
        }
    }
    return path;
}

std::string_view fieldOf(std::string_view line, int index) {
    for (; index > 0 && !line.empty(); --index) {
        const auto space = line.find(' ');
        line = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
    }
    return line.substr(0, line.find(' '));
}

// A path for a line of text: control characters, a newline above all, shown as '?'.
std::string printable(std::string path) {
    for (char& c : path) {
        c = static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '?' : c;
    }
    return path;
}

} // namespace

std::vector<std::string> mountPointsWithin(std::string_view mountInfo, const std::string& folder) {
    std::vector<std::string> found;
    while (!mountInfo.empty()) {
        const auto end = std::min(mountInfo.find('\n'), mountInfo.size());
        const std::string point =
            decodeEscapes(fieldOf(mountInfo.substr(0, end), kMountPointField));
        if (!point.empty() && path::isWithin(point, folder)) {
            found.push_back(point);
        }
        mountInfo.remove_prefix(std::min(end + 1, mountInfo.size()));
    }
    return found;
}

std::optional<std::vector<std::string>> ownMountPointsWithin(const std::string& folder) {
    const auto table = readRegularFile(kOwnMountInfo, kMaxMountInfoBytes);
    if (!table || table->empty()) {
        return std::nullopt;
    }
    return mountPointsWithin(*table, folder);
}

std::optional<std::string> mountsBlockingRemoval(const std::string& folder) {
    const auto mounts = ownMountPointsWithin(folder);
    if (!mounts) {
        return "not removing " + folder + ": cannot read " + kOwnMountInfo;
    }
    if (mounts->empty()) {
        return std::nullopt;
    }
    std::string line = "not removing " + folder + ", something is mounted inside it: ";
    for (const auto& point : *mounts) {
        line += (&point == &mounts->front() ? "" : ", ") + printable(point);
    }
    return line;
}

} // namespace posix
