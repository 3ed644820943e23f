/*
 * Creates a uniquely named folder that lives as long as its object, and lists folders without
 * throwing.
 */
#include "tests/support/Folders.h"

#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace fs = std::filesystem;

namespace testsupport {

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset; otherwise the folder would be made directly under the root.
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/zv-test.XXXXXX";
    // mkdtemp replaces the X's inside pattern itself, so m_path is set only afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a temporary folder");
    }
    m_path = pattern;
}

// remove_all never follows a symbolic link out of the folder.
TempDir::~TempDir() {
    std::error_code ignored;
    fs::remove_all(m_path, ignored);
}

std::vector<std::string> listFolder(const std::string& path) {
    std::vector<std::string> names;
    std::error_code error;
    // increment(error) stops the loop on a failure where ++ would throw; names already read are
    // kept.
    for (fs::directory_iterator entry(path, error), end; !error && entry != end;
         entry.increment(error)) {
        names.push_back(entry->path().filename());
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace testsupport
