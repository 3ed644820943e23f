#pragma once

// Reading and writing the configuration file as a whole. The file is written by another program,
// so nothing in it is trusted: TinyXML recurses once per element level, spends time growing with
// the square of the nesting depth and of an element's attribute count, and builds a tree many
// times the size of its text. A file past any of the limits below is treated as unreadable.

#include "config/ConfigShape.h"

#include <tinyxml.h>

#include <cstddef>
#include <string>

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
