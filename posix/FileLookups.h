#pragma once

// What stat says of paths, each path asked of the file system once: for the
// judging of many entries of one moment, which often name the same files.

#include <sys/stat.h>

#include <optional>
#include <string>
#include <unordered_map>

namespace posix {

class FileLookups {
public:
    // stat's answer for `path` (links followed), or null when there is none;
    // valid as long as this object.
    const struct stat* find(const std::string& path);

private:
    std::unordered_map<std::string, std::optional<struct stat>> m_answers;
};

} // namespace posix
