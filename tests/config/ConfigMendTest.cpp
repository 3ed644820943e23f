// Values of any length, numbers out of range, saves that cannot leave a broken file behind, and
// files that must not crash or hang the program.

#include "config/CConfigXML.h"
#include "config/ConfigFile.h"
#include "tests/config/ConfigTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <csignal>
#include <functional>
#include <iterator>
#include <locale>
#include <sstream>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Outputs start from this value, so finding it afterwards shows that the read left them alone; no
// row may use it as a number.
constexpr int kBefore = 4242;

// Gives the text of the printf format (%f,%f): 1 and 2 become (1.000000,2.000000). The classic
// locale keeps the decimal point a point whatever locale the process has set.
std::string printfRealPoint(double x, double y) {
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << std::fixed;
    text.precision(6);
    text << '(' << x << ',' << y << ')';
    return text.str();
}

TEST(LongValues, LongRealPointsAndLongPrefixesRoundTrip) {
    testsupport::TempDir folder;
    const std::string path = folder / "config.xml";
    writeFile(path, "<Config><Screen><Calibration/></Screen></Config>");
    const std::string prefix = "CalibrationPoint";
    std::vector<wxRealPoint> written;
    for (int i = 0; i < 12; ++i) {
        // The first x is 2 to the power 1000, which has 302 digits, and y is nearly as long, so
        // one point takes over 600 characters. Both are whole numbers, so six decimals lose
        // nothing and the values can be compared exactly after reading.
        written.emplace_back(std::ldexp(1.0 + i, 1000), -std::ldexp(3.0 + i, 990));
    }
    {
        CConfigXML store;
        ASSERT_TRUE(store.open(path));
        store.writeDot("Screen", "Calibration", prefix.c_str(), 12, written.data());
        store.save();
    }

    // The file is first read with the XML library alone, so that a writing error cannot be hidden
    // by a matching error in readDot.
    TiXmlDocument saved;
    ASSERT_TRUE(saved.LoadFile(path));
    const TiXmlElement* key = saved.RootElement()->FirstChildElement()->FirstChildElement();
    for (int i = 0; i < 12; ++i) {
        const std::string name = prefix + std::to_string(i);
        const char* text = key->Attribute(name.c_str());
        // Stops here on a missing attribute, as comparing a string with a null pointer below would
        // be undefined.
        ASSERT_NE(nullptr, text) << name;
        EXPECT_EQ(printfRealPoint(written[i].x, written[i].y), text);
    }

    CConfigXML store;
    ASSERT_TRUE(store.open(path));
    std::vector<wxRealPoint> read(12);
    store.readDot("Screen", "Calibration", prefix.c_str(), 12, read.data());
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(written[i].x, read[i].x) << i;
        EXPECT_EQ(written[i].y, read[i].y) << i;
    }
}

struct RangeCase {
    const char* text;
    int integer; // readInt's output, from kBefore
    int x;       // readDot's outputs, from kBefore
    int y;
};

// The two halves of a point are judged apart: (7,-99999999999) sets x to 7 and leaves y. A number
// without brackets is no point, and a point is no integer, so the other outputs keep kBefore.
// 4294967303 is 2 to the power 32 plus 7, which cut to 32 bits would pass for 7.
TEST(OutOfRangeNumbers, AreNotNumbersWhileAllIntsStillRead) {
    const RangeCase cases[] = {
        {"2147483647", INT_MAX, kBefore, kBefore},
        {"-2147483648", INT_MIN, kBefore, kBefore},
        {"2147483648", kBefore, kBefore, kBefore},
        {"-2147483649", kBefore, kBefore, kBefore},
        {"4294967296", kBefore, kBefore, kBefore},
        {"99999999999999999999", kBefore, kBefore, kBefore},
        {"(4294967303,8)", kBefore, kBefore, kBefore},
        {"(7,-99999999999)", kBefore, 7, kBefore},
        {"(2147483647,-2147483648)", kBefore, INT_MAX, INT_MIN},
    };
    testsupport::TempDir folder;
    const std::string path = folder / "config.xml";
    std::string document = "<Config><Values>";
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        document += "<Value" + std::to_string(i) + " Number=\"" + cases[i].text + "\"/>";
    }
    writeFile(path, document + "</Values></Config>");
    CConfigXML store;
    ASSERT_TRUE(store.open(path));

    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].text);
        const std::string key = "Value" + std::to_string(i);
        int integer = kBefore;
        int x = kBefore;
        int y = kBefore;
        // Both calls return 1 even in rows where no output changes, so the return value does not
        // tell whether a number was read.
        EXPECT_EQ(1, store.readInt("Values", key.c_str(), "Number", integer, 0));
        EXPECT_EQ(1, store.readDot("Values", key.c_str(), "Number", x, y));
        EXPECT_EQ(cases[i].integer, integer);
        EXPECT_EQ(cases[i].x, x);
        EXPECT_EQ(cases[i].y, y);
    }
}

// The signal and the limit apply to the whole process, so they are put back however a test ends.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        // By default SIGXFSZ ends the process; ignored, it lets a write past the limit fail with
        // EFBIG instead. That has to be in place before the limit drops.
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_previous);
        // Only the soft limit is lowered, since an unprivileged process could not raise the hard
        // one again.
        rlimit limited = m_previous;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_previousHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_previous{};
    void (*m_previousHandler)(int);
};

TEST(AtomicSave, SaveThatCannotFinishLeavesTheOldFile) {
    testsupport::TempDir folder;
    const std::string path = folder / "config.xml";
    const std::string original = "<Config><Global><Pid BoardSer=\"1\"/></Global></Config>";
    writeFile(path, original);
    CConfigXML store;
    ASSERT_TRUE(store.open(path));
    store.writeStr("Global", "Pid", "Filler", std::string(65536, 'x').c_str());
    {
        const FileSizeLimit full(4096);
        store.save();
    }
    EXPECT_EQ(original, readFile(path));
    EXPECT_EQ(1u, testsupport::listFolder(folder.path()).size());

    // The same store saves again without a new open, so the failed save must have kept the change
    // in memory.
    store.save();
    EXPECT_NE(std::string::npos, readFile(path).find(std::string(65536, 'x')));
}

TEST(AtomicSave, KeepsModeOwnerAndSymbolicLink) {
    testsupport::TempDir folder;
    const std::string target = folder / "config.xml";
    const std::string link = folder / "link.xml";
    writeFile(target, "<Config><Global><Pid BoardSer=\"1\"/></Global></Config>");
    ASSERT_EQ(0, ::chmod(target.c_str(), 0640));
    // The link's target is relative to the link's own folder, not to the working directory of the
    // test.
    ASSERT_EQ(0, ::symlink("config.xml", link.c_str()));
    // Only root may give a file away. The owner then differs from the one root's newly created
    // files would get, so a save that loses it shows.
    if (::geteuid() == 0) {
        ASSERT_EQ(0, ::chown(target.c_str(), 65534, 65534));
    }
    struct stat before {};
    ASSERT_EQ(0, ::stat(target.c_str(), &before));

    CConfigXML store;
    ASSERT_TRUE(store.open(link));
    store.writeInt("Global", "Pid", "BoardSer", 2);
    store.save();

    struct stat linkAfter {};
    struct stat after {};
    // lstat looks at the link itself, stat at the file behind it; a save that replaced the link
    // would fail the S_ISLNK check.
    ASSERT_EQ(0, ::lstat(link.c_str(), &linkAfter));
    ASSERT_EQ(0, ::stat(target.c_str(), &after));
    EXPECT_TRUE(S_ISLNK(linkAfter.st_mode));
    EXPECT_EQ(0640u, after.st_mode & 07777);
    EXPECT_EQ(before.st_uid, after.st_uid);
    EXPECT_EQ(before.st_gid, after.st_gid);
    EXPECT_NE(std::string::npos, readFile(target).find("BoardSer=\"2\""));
    EXPECT_EQ(2u, testsupport::listFolder(folder.path()).size());
}

std::string nested(std::size_t depth, bool closed) {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) {
        text += "<a>";
    }
    for (std::size_t i = 0; closed && i < depth; ++i) {
        text += "</a>";
    }
    return text;
}

std::string withAttributes(std::size_t count) {
    std::string text = "<Config><Global><Pid";
    for (std::size_t i = 0; i < count; ++i) {
        text += " A" + std::to_string(i) + "=\"1\"";
    }
    return text + "/></Global></Config>";
}

// Head and tail take 24 bytes together, and a smaller size would make the unsigned subtraction
// wrap round.
std::string ofSize(std::size_t bytes) {
    const std::string head = "<Config><!--";
    const std::string tail = "--></Config>";
    return head + std::string(bytes - head.size() - tail.size(), '-') + tail;
}

struct HostileCase {
    const char* name;
    std::function<void(const std::string& path)> make;
    bool loads;
};

void PrintTo(const HostileCase& c, std::ostream* out) {
    *out << c.name;
}

// Depth and attributes are tried at the limit and one past it, so a check that is off by one
// shows.
const HostileCase kHostileCases[] = {
    {"NestedAtTheDepthLimit", [](auto& p) { writeFile(p, nested(kMaxElementDepth, true)); }, true},
    {"NestedPastTheDepthLimit", [](auto& p) { writeFile(p, nested(kMaxElementDepth + 1, true)); },
     false},
    {"NestedDeepEnoughToOverflowTheStack", [](auto& p) { writeFile(p, nested(300000, false)); },
     false},
    {"AttributesAtTheLimit", [](auto& p) { writeFile(p, withAttributes(kMaxElementAttributes)); },
     true},
    {"AttributesPastTheLimit",
     [](auto& p) { writeFile(p, withAttributes(kMaxElementAttributes + 1)); }, false},
    {"AtTheSizeLimit", [](auto& p) { writeFile(p, ofSize(kMaxConfigFileBytes)); }, true},
    {"HugeSparseFile",
     [](auto& p) {
         writeFile(p, "<Config/>");
         // 300 << 20 is 314572800 bytes; truncate extends the file with zero bytes, which need no
         // disk space where the file system supports holes.
         ASSERT_EQ(0, ::truncate(p.c_str(), 300 << 20));
     },
     false},
    {"Empty", [](auto& p) { writeFile(p, ""); }, false},
    {"Directory", [](auto& p) { ASSERT_EQ(0, ::mkdir(p.c_str(), 0755)); }, false},
    {"Fifo", [](auto& p) { ASSERT_EQ(0, ::mkfifo(p.c_str(), 0644)); }, false},
};

class HostileFileTest : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileFileTest, LoadsOnlyWithinTheLimits) {
    testsupport::TempDir folder;
    const std::string path = folder / "config.xml";
    GetParam().make(path);
    TiXmlDocument doc;
    EXPECT_EQ(GetParam().loads, loadConfigDocument(doc, path));
}

INSTANTIATE_TEST_SUITE_P(Files, HostileFileTest, ::testing::ValuesIn(kHostileCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HostileFiles, OpenOfAFifoGivesUpLikeAMissingFile) {
    testsupport::TempDir folder;
    const std::string path = folder / "config.xml";
    // Nothing writes to the FIFO, so a plain blocking open for reading would wait for ever and
    // hang the test.
    ASSERT_EQ(0, ::mkfifo(path.c_str(), 0644));
    CConfigXML store;
    EXPECT_FALSE(store.open(path));
}

class ShapeTest : public ::testing::TestWithParam<const char*> {};

// Markup that hides or fakes tags in ways the parser resolves one way only.
TEST_P(ShapeTest, ScanMeetsTheParsedTree) {
    // Both sides get the same bytes, and the expected shape comes from the parsed tree, so no row
    // carries numbers counted by hand.
    const std::string text = parserInput(GetParam());
    TiXmlDocument doc;
    doc.Parse(text.c_str());
    const XmlShape scanned = measureXmlShape(text.c_str());
    const XmlShape parsed = treeShape(doc);
    EXPECT_EQ(parsed.depth, scanned.depth);
    EXPECT_EQ(parsed.attributes, scanned.attributes);
}

// Tags inside quotes, comments, CDATA, declarations or a DOCTYPE must not count, nor angle
// brackets written as character references. In UTF-8 the byte F0 leads a four-byte character, so a
// parser that steps over it by length also swallows the next three bytes, the start of the closing
// tag; in ISO-8859-1 it stands alone. The scan has to follow the declared encoding to agree.
INSTANTIATE_TEST_SUITE_P(
    Markup, ShapeTest,
    ::testing::Values("<a x=\"/>\" y='</a>'><b/></a>", "<a><!-- </a> --><b><c/></b></a>",
                      "<a><![CDATA[</a><x/>]]><b/></a>", "<a><?xml version=\"</a>\"?><b/></a>",
                      "<a><!DOCTYPE d [ <!ENTITY e \"<b>\"> ]><b a='1' b='2'/></a>",
                      "\xEF\xBB\xBF<r><a>\xF0</a><b><c/></b></r>",
                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><r><a>\xF0</a><b/></a></r>",
                      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r><a>\xF0</a><b/></r>",
                      "<a><b></a></b><c><d/></c>", "<a \r\n x = 'y' ></a ><b><c><d/></c></b>",
                      "<a>&#x3C;/a&#62;<b/></a>"));

} // namespace
