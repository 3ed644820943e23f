#pragma once

// Folders for the tests: a temporary one, making them, listing them.

#include "tools/support/PosixSupport.h"

#include <string>
#include <vector>

namespace testsupport {

// A fresh folder below the system's temporary folder, removed with its
// contents when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + '/' + name; }

private:
    std::string m_path;
};

using support::makeFolders;
// The names in a folder, sorted; empty when it cannot be read.
std::vector<std::string> listFolder(const std::string& path);

} // namespace testsupport
