#pragma once

#include <string>

// A file URL: the location of a local file, made from and read back as its
// path, whatever bytes the path holds.
class FileURL {
public:
    FileURL() = default;
    static FileURL fileURLWithPath(std::string path) { return FileURL(std::move(path)); }

    const std::string& path() const { return m_strPath; }

private:
    explicit FileURL(std::string path) : m_strPath(std::move(path)) {}
    std::string m_strPath;
};
