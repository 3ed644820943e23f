/*
 * Keeps settings in an XML document held in memory and converts integers and points to and from
 * attribute text. open loads the file into m_pDoc, trying again while it may still be changing,
 * and sets m_bOpen; until then lookups find nothing and save does nothing. The read and write
 * methods go through actOnKey, which uses Find_Element to reach a key inside a section and runs a
 * small action on it. Writes change only the document in memory, so they last only if save is
 * called before close or another open. The scan and format helpers switch to the C locale where
 * number text depends on it.
 */
#include "config/CConfigXML.h"

#include "config/ConfigFile.h"
#include "posix/Files.h"

#include <wx/utils.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include <locale.h>

// Not recursive, so code that holds it must not call open or save again, on this or another
// instance.
wxMutex CConfigXML::m_Mutex;

namespace {

constexpr int kOpenAttempts = 15;
constexpr unsigned long kOpenRetryMilliseconds = 200;

// Switches the calling thread to the C locale for as long as it lives, so that numbers in the file
// look the same whichever language the program runs in.
class CLocaleScope {
public:
    // uselocale returns the locale it replaces, and given null it only reports the current one. If
    // the C locale could not be made, the destructor therefore puts back what was there already.
    // The switch concerns one thread, so the object must be destroyed on the thread that made it.
    CLocaleScope() : m_previous(::uselocale(cLocale())) {}
    ~CLocaleScope() { ::uselocale(m_previous); }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    // Null if it cannot be made, which leaves the thread's locale as it is.
    static locale_t cLocale() {
        // Made once, on first use, and never freed, because some thread may still have it in use.
        static const locale_t c = ::newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
        return c;
    }

    locale_t m_previous;
};

const char* orEmpty(const char* name) {
    return name ? name : "";
}

// One "%d" conversion at p, which moves past the number. scanf's result for a number outside int
// is undefined; here it is not a number.
bool scanInt(const char*& p, int& value) {
    const CLocaleScope c;
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would
    // reject a good number.
    errno = 0;
    const long number = std::strtol(p, &end, 10);
    // The int limits need their own test where long is wider: 2147483648 fits a 64-bit long
    // without ERANGE. On failure p and value stay as they were. Text after the number is no
    // failure, so "12abc" reads as 12.
    if (end == p || errno == ERANGE || number < INT_MIN || number > INT_MAX) {
        return false;
    }
    p = end;
    value = static_cast<int>(number);
    return true;
}

// One "%lf" conversion at p, which moves past the number.
bool scanReal(const char*& p, double& value) {
    // In a locale with a decimal comma, strtod would read the "1,5" of "(1,5)" as one number and
    // swallow the separator between x and y.
    const CLocaleScope c;
    char* end = nullptr;
    const double number = std::strtod(p, &end);
    if (end == p) {
        return false;
    }
    p = end;
    value = number;
    return true;
}

// Reads text against the pattern "(" number "," number, storing each number as soon as it is
// read, as scanf does; the closing ")" decides nothing, as for scanf.
template <typename Number>
int queryPoint(const char* text, Number& x, Number& y, bool (*scan)(const char*&, Number&)) {
    const char* p = orEmpty(text);
    // The tests run left to right and stop at the first failure, so "(3,x)" stores 3 in x, leaves
    // y alone and gives TIXML_WRONG_TYPE. Blanks before a number are skipped by the conversion,
    // but one before the comma, as in "(3 ,4)", fails.
    if (*p != '(' || !scan(++p, x) || *p != ',' || !scan(++p, y)) {
        return TIXML_WRONG_TYPE;
    }
    return TIXML_SUCCESS;
}

std::string pointName(const char* prefix, int index) {
    return orEmpty(prefix) + std::to_string(index);
}

} // namespace

void SetDotValue(std::string& value, int x, int y) {
    value = "(" + std::to_string(x) + "," + std::to_string(y) + ")";
}

void SetRealDotValue(std::string& value, double x, double y) {
    const CLocaleScope c;
    // The first call only measures, since %lf writes a number like 1e300 with some 300 digits and
    // no fixed buffer would be sure to do. For 1.5 and -2 the text is "(1.500000,-2.000000)",
    // length 20, so the buffer gets 21 with the terminator. Both calls run under the same locale
    // and so agree on the length.
    const int length = std::snprintf(nullptr, 0, "(%lf,%lf)", x, y);
    std::vector<char> text(static_cast<std::size_t>(length) + 1);
    std::snprintf(text.data(), text.size(), "(%lf,%lf)", x, y);
    value.assign(text.data(), static_cast<std::size_t>(length));
}

int QueryDotValue(const char* value, int& x, int& y) {
    return queryPoint(value, x, y, &scanInt);
}

int QueryRealDotValue(const char* value, double& x, double& y) {
    return queryPoint(value, x, y, &scanReal);
}

void SetDotAttribute(TiXmlElement& element, const char* name, int x, int y) {
    std::string value;
    SetDotValue(value, x, y);
    element.SetAttribute(orEmpty(name), value.c_str());
}

void SetRealDotAttribute(TiXmlElement& element, const char* name, double x, double y) {
    std::string value;
    SetRealDotValue(value, x, y);
    element.SetAttribute(orEmpty(name), value.c_str());
}

int QueryDotAttribute(const TiXmlElement& element, const char* name, int& x, int& y) {
    const char* value = element.Attribute(orEmpty(name));
    return value ? QueryDotValue(value, x, y) : TIXML_NO_ATTRIBUTE;
}

int QueryRealDotAttribute(const TiXmlElement& element, const char* name, double& x, double& y) {
    const char* value = element.Attribute(orEmpty(name));
    return value ? QueryRealDotValue(value, x, y) : TIXML_NO_ATTRIBUTE;
}

CConfigXML::CConfigXML() = default;

CConfigXML::~CConfigXML() = default;

bool CConfigXML::open(const std::string& path) {
    const wxMutexLocker lock(m_Mutex);
    // Cleared first, so that a failed open leaves the store closed even if it was open before.
    // m_pDoc may then hold a document that did not load, which is why other methods test m_bOpen
    // too.
    m_bOpen = false;
    // The file as it was when it last failed to load; the same bytes would
    // fail the same way, so only a file that changed since (being written or
    // replaced) is parsed again, and a missing one is looked for again.
    std::optional<posix::FileStamp> failed;
    // Every failure is followed by the wait, the last one too: 15 waits in all.
    for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
        // Taken before loading: if the file changes during the load, the next stamp differs from
        // the one kept as failed and the file is parsed again.
        const auto stamp = posix::fileStamp(path);
        if (!stamp || stamp != failed) {
            // A fresh document for each try, so nothing from a failed parse remains. It also frees
            // the previous one, and element pointers obtained from that are no longer valid.
            m_pDoc = std::make_unique<TiXmlDocument>();
            if (loadConfigDocument(*m_pDoc, path)) {
                m_bOpen = true;
                return true;
            }
            failed = stamp;
        }
        // The lock stays held during the wait, so an open or save on another instance waits as
        // well.
        wxMilliSleep(kOpenRetryMilliseconds);
    }
    return false;
}

void CConfigXML::save() {
    const wxMutexLocker lock(m_Mutex);
    // Without the m_bOpen test, a document left by a failed load could replace the file's
    // contents.
    if (m_pDoc && m_bOpen) {
        saveConfigDocument(*m_pDoc, m_pDoc->ValueStr());
    }
}

void CConfigXML::close() {
    m_bOpen = false;
    // Changes not saved are dropped, and pointers from Find_Element become invalid.
    m_pDoc.reset();
}

TiXmlElement* CConfigXML::Find_Element(const char* section, const char* key) const {
    if (!*orEmpty(section) || !*orEmpty(key) || !m_pDoc || !m_bOpen) {
        return nullptr;
    }
    TiXmlElement* root = m_pDoc->RootElement();
    // The root's own name is not checked. If two sections share a name and only the second has the
    // key, the result is null.
    TiXmlElement* found = root ? root->FirstChildElement(section) : nullptr;
    return found ? found->FirstChildElement(key) : nullptr;
}

template <typename Act>
int CConfigXML::actOnKey(const char* section, const char* key, Act act) const {
    TiXmlElement* element = Find_Element(section, key);
    if (!element) {
        return 0;
    }
    // The result of the action is not passed on: 1 means that the key element exists, not that an
    // attribute was there or could be read.
    act(*element);
    return 1;
}

int CConfigXML::readMsg(const char* section, const char* key, std::string& text) const {
    // GetText gives text only when the element's first child is text, so a key that starts with a
    // child element reads as empty.
    return actOnKey(section, key,
                    [&](TiXmlElement& element) { text = orEmpty(element.GetText()); });
}

int CConfigXML::readStr(const char* section, const char* key, const char* attribute,
                        std::string& value) const {
    return actOnKey(section, key, [&](TiXmlElement& element) {
        // A missing attribute and an empty one look the same to the caller, both with a return of
        // 1.
        value = orEmpty(element.Attribute(orEmpty(attribute)));
    });
}

int CConfigXML::writeStr(const char* section, const char* key, const char* attribute,
                         const char* value) {
    return actOnKey(section, key, [&](TiXmlElement& element) {
        element.SetAttribute(orEmpty(attribute), orEmpty(value));
    });
}

int CConfigXML::readInt(const char* section, const char* key, const char* attribute, int& value,
                        int defaultValue) const {
    const int found = actOnKey(section, key, [&](TiXmlElement& element) {
        if (const char* text = element.Attribute(orEmpty(attribute))) {
            // scanInt leaves value alone when it fails, so its result can be ignored. The default
            // covers only a missing key: with value 7 and an attribute "abc", value stays 7, so
            // callers should set it beforehand.
            scanInt(text, value);
        }
    });
    if (!found) {
        value = defaultValue;
    }
    return found;
}

int CConfigXML::writeInt(const char* section, const char* key, const char* attribute, int value) {
    return actOnKey(section, key, [&](TiXmlElement& element) {
        element.SetAttribute(orEmpty(attribute), value);
    });
}

int CConfigXML::readDot(const char* section, const char* key, const char* attribute, int& x,
                        int& y) const {
    return actOnKey(section, key,
                    [&](TiXmlElement& element) { QueryDotAttribute(element, attribute, x, y); });
}

int CConfigXML::writeDot(const char* section, const char* key, const char* attribute, int x,
                         int y) {
    return actOnKey(section, key,
                    [&](TiXmlElement& element) { SetDotAttribute(element, attribute, x, y); });
}

int CConfigXML::readDot(const char* section, const char* key, const char* prefix, int count,
                        wxPoint* points) const {
    return actOnKey(section, key, [&](TiXmlElement& element) {
        // A null points or a count of zero or less reads nothing, yet the return is still 1 when
        // the key exists. Otherwise points must have room for count items.
        for (int i = 0; points && i < count; ++i) {
            QueryDotAttribute(element, pointName(prefix, i).c_str(), points[i].x, points[i].y);
        }
    });
}

int CConfigXML::readDot(const char* section, const char* key, const char* prefix, int count,
                        wxRealPoint* points) const {
    return actOnKey(section, key, [&](TiXmlElement& element) {
        for (int i = 0; points && i < count; ++i) {
            // Also reads lists written with integers, "(3,4)" as 3.0 and 4.0. The other way round
            // fails halfway: the integer form takes 3 from "(3.5,4)" and stops at the dot, keeping
            // the old y.
            QueryRealDotAttribute(element, pointName(prefix, i).c_str(), points[i].x, points[i].y);
        }
    });
}

int CConfigXML::writeDot(const char* section, const char* key, const char* prefix, int count,
                         const wxPoint* points) {
    return actOnKey(section, key, [&](TiXmlElement& element) {
        for (int i = 0; points && i < count; ++i) {
            // Attributes from count upwards are not removed: writing two points over three leaves
            // the third in place, so the reader must know the count.
            SetDotAttribute(element, pointName(prefix, i).c_str(), points[i].x, points[i].y);
        }
    });
}

int CConfigXML::writeDot(const char* section, const char* key, const char* prefix, int count,
                         const wxRealPoint* points) {
    return actOnKey(section, key, [&](TiXmlElement& element) {
        for (int i = 0; points && i < count; ++i) {
            // Six decimals are kept, so 0.1234567 is stored as 0.123457 and does not read back
            // exactly.
            SetRealDotAttribute(element, pointName(prefix, i).c_str(), points[i].x, points[i].y);
        }
    });
}
