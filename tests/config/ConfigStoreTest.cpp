// The configuration store's behaviour as its callers and the driver see it.

#include "config/CConfigXML.h"
#include "tests/config/ConfigTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

// Outputs hold this before a read, so that a read that must not touch them shows it.
constexpr int kBefore = 4242;
constexpr int kDefault = -1;
// For a key that is not found, where there is no attribute status to ask for.
constexpr int kNoElement = -1;

// One document and what three readers must make of the same attribute. A missing key differs from
// a key without a usable value: only the first makes the reads return 0 and readInt write its
// default.
struct ReadCase {
    const char* name;
    const char* document;
    int found;       // what every read returns
    int integer;     // readInt's output
    int pointStatus; // QueryDotAttribute's status on the key
    int x;           // readDot's outputs
    int y;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ReadCase; failures then show the case's name instead of its raw bytes.
void PrintTo(const ReadCase& c, std::ostream* out) {
    *out << c.name;
}

class ReadTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadTest, ReadsAsTheFileSays) {
    const ReadCase& c = GetParam();
    testsupport::TempDir folder;
    const std::string path = folder / "config.xml";
    writeFile(path, c.document);
    CConfigXML store;
    ASSERT_TRUE(store.open(path));

    int integer = kBefore;
    EXPECT_EQ(c.found, store.readInt("Global", "Pid", "BoardSer", integer, kDefault));
    EXPECT_EQ(c.integer, integer);

    int x = kBefore;
    int y = kBefore;
    EXPECT_EQ(c.found, store.readDot("Global", "Pid", "BoardSer", x, y));
    EXPECT_EQ(c.x, x);
    EXPECT_EQ(c.y, y);

    const TiXmlElement* key = store.Find_Element("Global", "Pid");
    int qx = 0;
    int qy = 0;
    EXPECT_EQ(c.pointStatus, key ? QueryDotAttribute(*key, "BoardSer", qx, qy) : kNoElement);
}

// The cases mark the borders between integer and point. Text after an integer is ignored, so "
// 1234 and more" reads as 1234 and "7,8" as 7, while "(7,8)" leaves the integer alone. A point
// needs its parenthesis, yet "(7)" sets x to 7 although the status is TIXML_WRONG_TYPE. Only the
// first Global is searched: a Pid in the second one counts as not found.
const ReadCase kReadCases[] = {
    {"DeclarationOnly", "<?xml version=\"1.0\" ?>", 0, kDefault, kNoElement, kBefore, kBefore},
    {"KeyOnlyInSecondSameNamedSection",
     "<Config><Global/><Global><Pid BoardSer=\"5\"/></Global></Config>", 0, kDefault, kNoElement,
     kBefore, kBefore},
    {"MissingAttribute", "<Config><Global><Pid/></Global></Config>", 1, kBefore, TIXML_NO_ATTRIBUTE,
     kBefore, kBefore},
    {"Integer", "<Config><Global><Pid BoardSer=\" 1234 and more\"/></Global></Config>", 1, 1234,
     TIXML_WRONG_TYPE, kBefore, kBefore},
    {"PointBothNumbers", "<Config><Global><Pid BoardSer=\"(7,8)\"/></Global></Config>", 1, kBefore,
     TIXML_SUCCESS, 7, 8},
    {"PointOneNumber", "<Config><Global><Pid BoardSer=\"(7)\"/></Global></Config>", 1, kBefore,
     TIXML_WRONG_TYPE, 7, kBefore},
    {"PointWithoutParenthesis", "<Config><Global><Pid BoardSer=\"7,8\"/></Global></Config>", 1, 7,
     TIXML_WRONG_TYPE, kBefore, kBefore},
};

// The case name ends the test's name, as in Documents/ReadTest.ReadsAsTheFileSays/Integer, so each
// must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Documents, ReadTest, ::testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ConfigStore, MissingFileFailsAfterRetriesAndFindsNothing) {
    testsupport::TempDir folder;
    CConfigXML store;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(store.open(folder / "missing.xml"));
    const std::chrono::duration<double> waited = std::chrono::steady_clock::now() - start;
    // Fifteen attempts, each failure followed by 200 ms, the last one too.
    EXPECT_GE(waited.count(), 3.0);
    // The lower bound catches a skipped last pause, as 14 pauses give only 2.8 s. The upper one
    // leaves 3 s for a slow machine and catches a doubled wait: 30 pauses take 6 s.
    EXPECT_LT(waited.count(), 6.0);

    int pid = kBefore;
    EXPECT_EQ(0, store.readInt("Global", "Pid", "BoardSer", pid, kDefault));
    EXPECT_EQ(kDefault, pid);
    EXPECT_EQ(nullptr, store.Find_Element("Global", "Pid"));
}

TEST(ConfigStore, SaveBeforeOpenWritesNothing) {
    testsupport::TempDir folder;
    const std::string path = folder / "config.xml";
    const std::string original = "<Config><Global><Pid BoardSer=\"1\"/></Global></Config>";
    writeFile(path, original);
    CConfigXML store;
    store.save();
    EXPECT_EQ(original, readFile(path));
    EXPECT_EQ(1u, testsupport::listFolder(folder.path()).size());
}

// Every kind of value survives save and open, and the file is TinyXML's print of the document.
TEST(ConfigStore, ValuesSurviveSaveAndOpen) {
    testsupport::TempDir folder;
    const std::string path = folder / "config.xml";
    const std::string original = "<?xml version=\"1.0\" ?>\n<!-- driver settings -->\n"
                                 "<Config><Global><Pid BoardSer=\"1\">Driver</Pid></Global>"
                                 "<Screen><Area/></Screen></Config>";
    writeFile(path, original);
    {
        CConfigXML store;
        ASSERT_TRUE(store.open(path));
        // The name holds & and <, which XML does not allow bare in an attribute, so it checks
        // escaping on save and its undoing on read.
        EXPECT_EQ(1, store.writeStr("Global", "Pid", "Name", "Zorvane & <Vyx>"));
        EXPECT_EQ(1, store.writeInt("Global", "Pid", "BoardSer", -31337));
        EXPECT_EQ(1, store.writeDot("Screen", "Area", "Origin", 3, -4));
        // A write to a key that is not there returns 0 and must not create it: an added element
        // would break the comparison with expected.xml.
        EXPECT_EQ(0, store.writeInt("Global", "Missing", "BoardSer", 1));
        store.save();
    }

    // The same edits are made on TinyXML's own tree, and its print is compared with the store's
    // file byte for byte. The comment, the declaration and the untouched text must therefore
    // survive too.
    TiXmlDocument expected;
    expected.Parse(original.c_str());
    ASSERT_FALSE(expected.Error());
    TiXmlElement* pid = expected.RootElement()->FirstChildElement("Global")->FirstChildElement();
    pid->SetAttribute("Name", "Zorvane & <Vyx>");
    pid->SetAttribute("BoardSer", -31337);
    expected.RootElement()->FirstChildElement("Screen")->FirstChildElement()->SetAttribute(
        "Origin", "(3,-4)");
    ASSERT_TRUE(expected.SaveFile(folder / "expected.xml"));
    EXPECT_EQ(readFile(folder / "expected.xml"), readFile(path));

    CConfigXML store;
    ASSERT_TRUE(store.open(path));
    std::string name;
    std::string text;
    int pidValue = 0;
    int x = 0;
    int y = 0;
    EXPECT_EQ(1, store.readStr("Global", "Pid", "Name", name));
    EXPECT_EQ(1, store.readMsg("Global", "Pid", text));
    EXPECT_EQ(1, store.readInt("Global", "Pid", "BoardSer", pidValue, kDefault));
    EXPECT_EQ(1, store.readDot("Screen", "Area", "Origin", x, y));
    EXPECT_EQ("Zorvane & <Vyx>", name);
    EXPECT_EQ("Driver", text);
    EXPECT_EQ(-31337, pidValue);
    EXPECT_EQ(3, x);
    EXPECT_EQ(-4, y);
}

TEST(ConfigStore, RealPointKeepsSixDecimalsInTheFile) {
    testsupport::TempDir folder;
    const std::string path = folder / "config.xml";
    writeFile(path, "<Config><Screen><Area/></Screen></Config>");
    const wxRealPoint written(0.1, 2);
    {
        CConfigXML store;
        ASSERT_TRUE(store.open(path));
        EXPECT_EQ(1, store.writeDot("Screen", "Area", "R", 1, &written));
        store.save();
    }
    // The index follows the name even for a list of one, so a single point under R is stored as
    // R0.
    EXPECT_NE(std::string::npos, readFile(path).find("R0=\"(0.100000,2.000000)\""));

    CConfigXML store;
    ASSERT_TRUE(store.open(path));
    wxRealPoint read(kBefore, kBefore);
    EXPECT_EQ(1, store.readDot("Screen", "Area", "R", 1, &read));
    // Exact comparison holds because six decimals are enough for these values: 0.1 is written as
    // 0.100000, which parses to the same double. A value such as 1.0 / 3 would come back changed.
    EXPECT_EQ(written.x, read.x);
    EXPECT_EQ(written.y, read.y);
}

TEST(ConfigStore, PointListUsesNumberedAttributesOfOneKey) {
    testsupport::TempDir folder;
    const std::string path = folder / "config.xml";
    writeFile(path, "<Config><Screen><Corners/></Screen></Config>");
    const wxPoint written[] = {{1, 2}, {-3, 4}, {5, -6}};
    {
        CConfigXML store;
        ASSERT_TRUE(store.open(path));
        EXPECT_EQ(1, store.writeDot("Screen", "Corners", "P", 3, written));
        store.save();
    }

    TiXmlDocument saved;
    ASSERT_TRUE(saved.LoadFile(path));
    const TiXmlElement* corners = saved.RootElement()->FirstChildElement()->FirstChildElement();
    std::vector<std::string> names;
    for (const TiXmlAttribute* a = corners->FirstAttribute(); a; a = a->Next()) {
        names.push_back(a->Name());
    }
    EXPECT_EQ((std::vector<std::string>{"P0", "P1", "P2"}), names);

    CConfigXML store;
    ASSERT_TRUE(store.open(path));
    // Four points are asked for though three were written. The missing P3 neither fails the read
    // nor touches its slot, which starts at kBefore while the others start at 0,0.
    wxPoint read[4] = {{0, 0}, {0, 0}, {0, 0}, {kBefore, kBefore}};
    EXPECT_EQ(1, store.readDot("Screen", "Corners", "P", 4, read));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(written[i], read[i]) << "P" << i;
    }
    EXPECT_EQ(wxPoint(kBefore, kBefore), read[3]);
}

} // namespace
