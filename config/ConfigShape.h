#pragma once

// The limits on the configuration file's shape, and the scan that measures a
// text against them before TinyXML parses it (see ConfigFile.h).

#include <cstddef>
#include <string>

// Together the limits hold one parse of the worst file within them to about half a second and
// under a hundred megabytes, and the parser's recursion to a few tens of kilobytes of stack.
// Far above any real configuration, which is a few kilobytes.
constexpr std::size_t kMaxConfigFileBytes = 1024 * 1024;
// A configuration is three levels deep: root, section, key.
constexpr std::size_t kMaxElementDepth = 64;
// Room for long point lists on one key.
constexpr std::size_t kMaxElementAttributes = 1024;

// The deepest element nesting and the most attributes on one element that TinyXML reaches while
// parsing a text. A scan that passed a limit stops there, so its figures are then lower bounds.
struct XmlShape {
    std::size_t depth = 0;
    std::size_t attributes = 0;

    bool withinLimits() const {
        return depth <= kMaxElementDepth && attributes <= kMaxElementAttributes;
    }
};

// Covers the farthest the parser reads past the NUL ending a text: a multi-byte character that
// the text cuts short, then a terminator of up to three characters that it then looks for.
constexpr std::size_t kParserOverrun = 16;

// Walks a parserInput text the way TinyXML's parser does, without recursing or building a tree.
XmlShape measureXmlShape(const char* text);

// The text that TinyXML's file loader hands its parser for a file's bytes: cut at the first NUL
// byte, with CR LF and lone CR turned into LF. Zeros follow it, since the parser can read a few
// bytes past the end of a text that stops inside an attribute value, a comment or a character.
std::string parserInput(std::string bytes);
