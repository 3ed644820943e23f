#pragma once

// The driver's configuration document: an XML file whose root element holds sections, whose
// sections hold keys, and whose keys hold their values as attributes. Sections and keys are
// matched by exact element name, and only the first section of a name is ever looked at.
//
// Value formats, shared with the driver, which reads and writes the same file:
//   string       the text unchanged
//   integer      decimal; read like scanf "%d", except that a number outside int is not a number
//   point        "(x,y)" with integers, read like scanf "(%d,%d)"
//   real point   "(x,y)" with six decimals, as printf "(%lf,%lf)", read like scanf "(%lf,%lf)"
// Real numbers use '.' and integers plain digits whatever the process locale. A real number is
// read as the longest prefix that forms one (so "1e" reads as 1), and out-of-range real values
// read as strtod gives them (infinity, or a tiny or zero value).
// A list of points under the prefix P lives in the attributes P0, P1, ... of one key element.
//
// A name passed as a null pointer is taken as the empty name.

#include <tinyxml.h>
#include <wx/gdicmn.h>
#include <wx/thread.h>

#include <memory>
#include <string>

// Sets value to the point text of (x, y).
void SetDotValue(std::string& value, int x, int y);
// Sets value to the real point text of (x, y), at full length however large the numbers.
void SetRealDotValue(std::string& value, double x, double y);
// Reads a point text into x and y, each as soon as it is read: TIXML_SUCCESS when both were read,
// TIXML_WRONG_TYPE otherwise.
int QueryDotValue(const char* value, int& x, int& y);
// Reads a real point text like QueryDotValue.
int QueryRealDotValue(const char* value, double& x, double& y);

// Creates or replaces the attribute name of element with the point text of (x, y).
void SetDotAttribute(TiXmlElement& element, const char* name, int x, int y);
// Creates or replaces the attribute name of element with the real point text of (x, y).
void SetRealDotAttribute(TiXmlElement& element, const char* name, double x, double y);
// Reads the attribute name of element as a point: TIXML_NO_ATTRIBUTE when there is none,
// otherwise as QueryDotValue.
int QueryDotAttribute(const TiXmlElement& element, const char* name, int& x, int& y);
// Reads the attribute name of element as a real point, like QueryDotAttribute.
int QueryRealDotAttribute(const TiXmlElement& element, const char* name, double& x, double& y);

// A configuration file, loaded whole, read and changed in memory, and written back on save.
// Every operation besides open, save and close first looks up the key element and returns 1 when
// it is there, 0 when it is not (nothing else then changes, unless said otherwise).
// Reads and writes take no lock: an instance is for one thread at a time. open and save hold one
// lock shared by all instances, so no two of them load or write at the same moment.
class CConfigXML {
public:
    CConfigXML();
    virtual ~CConfigXML();
    CConfigXML(const CConfigXML&) = delete;
    CConfigXML& operator=(const CConfigXML&) = delete;

    // Loads the file at path; true once loaded. A file that is missing or does not load may be
    // in the middle of being written or replaced: it is looked at 15 times in all, each failure
    // followed by a wait of 200 ms (the last one too, so about 3 s in all), and parsed again
    // only when it has changed (its inode, size or times) since it last failed, so a file that
    // stays as it was is parsed once. A file that is not a regular file,
    // or is larger, deeper or wider than ConfigFile.h allows, never loads.
    bool open(const std::string& path);
    // Writes the document back to the file it was loaded from, if open, so that the file is at
    // every moment either the old or the new document (see saveConfigDocument).
    void save();
    // Releases the document; the store is not open any more.
    void close();

    // The key element of section, or null when either name is empty, the store is not open,
    // or the first section of that name has no such key.
    TiXmlElement* Find_Element(const char* section, const char* key) const;

    // text = the key element's text, empty when it has none.
    int readMsg(const char* section, const char* key, std::string& text) const;
    // value = the attribute's text, empty when the attribute is missing.
    int readStr(const char* section, const char* key, const char* attribute,
                std::string& value) const;
    // Creates or replaces the attribute with value.
    int writeStr(const char* section, const char* key, const char* attribute, const char* value);
    // value = the attribute read as an integer, kept when it is missing or not a number;
    // value = defaultValue when the key is not found.
    int readInt(const char* section, const char* key, const char* attribute, int& value,
                int defaultValue) const;
    // Creates or replaces the attribute with the decimal text of value.
    int writeInt(const char* section, const char* key, const char* attribute, int value);
    // x and y = the attribute read as a point, each kept when not read.
    int readDot(const char* section, const char* key, const char* attribute, int& x, int& y) const;
    // Creates or replaces the attribute with the point text of (x, y).
    int writeDot(const char* section, const char* key, const char* attribute, int x, int y);
    // points[i] = the attribute prefix+i read as a point, for i below count, kept when not read.
    int readDot(const char* section, const char* key, const char* prefix, int count,
                wxPoint* points) const;
    // Like the integer form, with real points.
    int readDot(const char* section, const char* key, const char* prefix, int count,
                wxRealPoint* points) const;
    // Creates or replaces the attribute prefix+i with points[i], for i below count.
    int writeDot(const char* section, const char* key, const char* prefix, int count,
                 const wxPoint* points);
    // Like the integer form, with real points.
    int writeDot(const char* section, const char* key, const char* prefix, int count,
                 const wxRealPoint* points);

private:
    // Calls act(element) on the key element that Find_Element finds; 1 then, 0 when none.
    template <typename Act> int actOnKey(const char* section, const char* key, Act act) const;

    std::unique_ptr<TiXmlDocument> m_pDoc;
    bool m_bOpen = false;
    static wxMutex m_Mutex;
};
