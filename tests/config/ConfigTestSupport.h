#pragma once

#include "ConfigFile.h"

#include <tinyxml.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

// A new folder under the temporary folder, removed with all it holds when the object goes.
class TempFolder {
public:
    TempFolder() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/configstore.XXXXXX";
        if (!::mkdtemp(pattern.data())) {
            throw std::runtime_error("cannot make a temporary folder");
        }
        m_path = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string file(const std::string& name) const { return m_path + "/" + name; }

    // The names of everything in the folder, to catch files left behind.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_path)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

private:
    std::string m_path;
};

inline void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The deepest element and the most attributes on one element in the tree below root.
inline XmlShape treeShape(const TiXmlNode& root) {
    XmlShape shape;
    std::vector<std::pair<const TiXmlNode*, std::size_t>> pending{{&root, 0}};
    while (!pending.empty()) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        if (const TiXmlElement* element = node->ToElement()) {
            std::size_t attributes = 0;
            for (auto* a = element->FirstAttribute(); a; a = a->Next()) {
                ++attributes;
            }
            shape.attributes = std::max(shape.attributes, attributes);
            shape.depth = std::max(shape.depth, depth);
        }
        for (const TiXmlNode* child = node->FirstChild(); child; child = child->NextSibling()) {
            pending.emplace_back(child, child->ToElement() ? depth + 1 : depth);
        }
    }
    return shape;
}
