// Fuzz entry: any bytes as the driver's configuration file. Checks that the shape scan never
// reports less than the parser reaches, and that a file that loads reads through the whole
// interface and keeps written points across save and open.

#include "config/CConfigXML.h"
#include "config/ConfigFile.h"
#include "tests/config/ConfigTestSupport.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "configuration fuzz check failed: %s\n", what);
        std::abort();
    }
}

const std::string& configPath() {
    static const testsupport::TempDir folder;
    static const std::string path = folder / "config.xml";
    return path;
}

// The parser, even on text it rejects, builds every element it entered, so its tree shows how
// deep it went and how many attributes it took on one element.
void checkShape(const std::string& bytes) {
    const std::string text = parserInput(bytes);
    const XmlShape scanned = measureXmlShape(text.c_str());
    if (!scanned.withinLimits()) {
        return;
    }
    TiXmlDocument doc;
    doc.Parse(text.c_str());
    const XmlShape parsed = treeShape(doc);
    check(parsed.depth <= scanned.depth, "scanned depth covers the parser's");
    check(parsed.attributes <= scanned.attributes, "scanned attributes cover the parser's");
}

// Names to look up: the usual ones, and the first section and key the file has.
std::vector<std::pair<std::string, std::string>> keysOf(const TiXmlDocument& doc) {
    std::vector<std::pair<std::string, std::string>> keys{{"Global", "Pid"}};
    const TiXmlElement* root = doc.RootElement();
    const TiXmlElement* section = root ? root->FirstChildElement() : nullptr;
    const TiXmlElement* key = section ? section->FirstChildElement() : nullptr;
    if (key) {
        keys.emplace_back(section->ValueStr(), key->ValueStr());
    }
    return keys;
}

// The document in TinyXML's print format, as a save writes it.
std::string printed(const TiXmlDocument& doc) {
    char* buffer = nullptr;
    std::size_t length = 0;
    FILE* file = ::open_memstream(&buffer, &length);
    check(file != nullptr, "memory stream");
    doc.SaveFile(file);
    std::fclose(file);
    std::string text(buffer, length);
    std::free(buffer);
    return text;
}

std::string realText(double x, double y) {
    std::string text;
    SetRealDotValue(text, x, y);
    return text;
}

template <typename T> T numberFrom(const uint8_t* data, std::size_t size, std::size_t offset) {
    T value{};
    std::memcpy(&value, data + offset % size, std::min(sizeof value, size - offset % size));
    return value;
}

void readEverything(const CConfigXML& store, const std::string& section, const std::string& key) {
    const char* s = section.c_str();
    const char* k = key.c_str();
    std::string text;
    int number = 0;
    int x = 0;
    int y = 0;
    wxPoint points[4];
    wxRealPoint realPoints[4];
    store.readMsg(s, k, text);
    store.readStr(s, k, "BoardSer", text);
    store.readInt(s, k, "BoardSer", number, 0);
    store.readDot(s, k, "BoardSer", x, y);
    store.readDot(s, k, "P", 4, points);
    store.readDot(s, k, "P", 4, realPoints);
    if (const TiXmlElement* element = store.Find_Element(s, k)) {
        for (const TiXmlAttribute* a = element->FirstAttribute(); a; a = a->Next()) {
            double rx = 0;
            double ry = 0;
            QueryDotValue(a->Value(), x, y);
            QueryRealDotValue(a->Value(), rx, ry);
        }
    }
}

// Writes points taken from the input, saves, and reads them back from the file.
void checkRoundTrip(CConfigXML& store, const std::string& section, const std::string& key,
                    const uint8_t* data, std::size_t size) {
    const wxPoint point(numberFrom<int>(data, size, 0), numberFrom<int>(data, size, 4));
    const wxRealPoint real(numberFrom<double>(data, size, 8), numberFrom<double>(data, size, 16));
    if (!store.writeDot(section.c_str(), key.c_str(), "FuzzPoint", point.x, point.y) ||
        !store.writeDot(section.c_str(), key.c_str(), "FuzzReal", 1, &real)) {
        return;
    }
    store.save();
    TiXmlDocument probe;
    if (!loadConfigDocument(probe, configPath()) || printed(probe) != readFile(configPath())) {
        return; // TinyXML prints some nodes, declarations for one, in a way it reads otherwise.
    }
    CConfigXML reread;
    check(reread.open(configPath()), "a file that loads opens");
    wxPoint readPoint(~point.x, ~point.y);
    wxRealPoint readReal(1.0 / 3, 2.0 / 3);
    reread.readDot(section.c_str(), key.c_str(), "FuzzPoint", readPoint.x, readPoint.y);
    reread.readDot(section.c_str(), key.c_str(), "FuzzReal", 1, &readReal);
    check(readPoint == point, "a written point reads back");
    check(realText(readReal.x, readReal.y) == realText(real.x, real.y),
          "a written real point reads back as its text");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    checkShape(bytes);

    writeFile(configPath(), bytes);
    TiXmlDocument probe;
    if (!loadConfigDocument(probe, configPath())) {
        return 0; // open would only wait three seconds for a file that will not change
    }
    CConfigXML store;
    check(store.open(configPath()), "a file that loads opens");
    for (const auto& [section, key] : keysOf(probe)) {
        readEverything(store, section, key);
    }
    const auto [section, key] = keysOf(probe).back();
    if (size > 0) {
        checkRoundTrip(store, section, key, data, size);
    }
    return 0;
}
