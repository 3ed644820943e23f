#pragma once

// Reading and writing the configuration file as a whole. The file is written by another program,
// so nothing in it is trusted: TinyXML recurses once per element level, spends time growing with
// the square of the nesting depth and of an element's attribute count, and builds a tree many
// times the size of its text. A file past any of the limits below is treated as unreadable.

#include <tinyxml.h>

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

// The text that TinyXML's file loader hands its parser for a file's bytes: cut at the first NUL
// byte, with CR LF and lone CR turned into LF. Zeros follow it, since the parser can read a few
// bytes past the end of a text that stops inside an attribute value, a comment or a character.
std::string parserInput(std::string bytes);

// Walks a parserInput text the way TinyXML's parser does, without recursing or building a tree.
XmlShape measureXmlShape(const char* text);

// Reads the regular file at path if it holds at most kMaxConfigFileBytes bytes; never blocks on
// a FIFO or a device, which are refused like directories.
bool readConfigBytes(const std::string& path, std::string& bytes);

// Parses the parserInput text of bytes into the empty document doc, unless the text passes a
// limit; true when doc holds a document.
bool parseConfigBytes(TiXmlDocument& doc, std::string bytes);

// Reads and parses the file at path into the empty document doc and records path as the file
// name the document is saved to; true on success.
bool loadConfigDocument(TiXmlDocument& doc, const std::string& path);

// Replaces the file at path (or, for a symbolic link, the file it leads to) with doc in TinyXML's
// print format, keeping its permission bits and, where the process may, its owner. The new text is
// written to a temporary file beside it and renamed over it, so the file is at every moment the
// old or the new document. A file that the process may not write is left alone; true on success.
bool saveConfigDocument(const TiXmlDocument& doc, const std::string& path);
