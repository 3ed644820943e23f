/*
 * Writes test files and measures parsed TinyXML trees, walking them with a vector of pending nodes
 * instead of recursion, so that a deep document does not deepen the call stack.
 */
#pragma once

#include "config/ConfigFile.h"
#include "tests/support/Folders.h"
#include "tools/support/PosixSupport.h"

#include <tinyxml.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

// The stream is a temporary, so the file is closed when the statement ends and can be opened right
// after.
inline void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

using support::readFile;

// The deepest element and the most attributes on one element in the tree below root.
inline XmlShape treeShape(const TiXmlNode& root) {
    XmlShape shape;
    std::vector<std::pair<const TiXmlNode*, std::size_t>> pending{{&root, 0}};
    while (!pending.empty()) {
        // This has to be a copy, since pop_back destroys the entry.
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
            // Text and comments keep their parent's depth; below a document, the root element has
            // depth 1 and its child elements 2.
            pending.emplace_back(child, child->ToElement() ? depth + 1 : depth);
        }
    }
    return shape;
}
