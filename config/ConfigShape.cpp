#include "config/ConfigShape.h"

#include <tinyxml.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// TinyXML's own lexical steps, so that the shape scan moves through a text exactly as the parser.
struct Lexer : TiXmlBase {
    using TiXmlBase::GetChar;
    using TiXmlBase::IsAlpha;
    using TiXmlBase::IsAlphaNum;
    using TiXmlBase::IsWhiteSpace;
    using TiXmlBase::SkipWhiteSpace;
    using TiXmlBase::StringEqual;
    using TiXmlBase::ToLower;
};

// The steps below advance exactly as the parser's routines named with them, but keep none of the
// text they pass over: the scan runs before every load, and the parser's own routines copy each
// name, value and text into a string of its own, which cost more than the parse itself.

// What the parser's character tests say of each byte under one encoding, asked once per scan
// rather than once per character, so that the scan follows the library and the locale exactly.
class CharClasses {
public:
    explicit CharClasses(TiXmlEncoding encoding) : m_encoding(encoding) {
        const bool utf8 = encoding == TIXML_ENCODING_UTF8;
        for (int byte = 1; byte < 256; ++byte) {
            const char c = static_cast<char>(byte);
            const auto u = static_cast<unsigned char>(byte);
            std::uint8_t bits = 0;
            if (Lexer::IsWhiteSpace(c)) {
                bits |= kSpace;
            }
            if (Lexer::IsAlpha(u, encoding) || c == '_') {
                bits |= kNameStart;
            }
            if (Lexer::IsAlphaNum(u, encoding) || c == '_' || c == '-' || c == '.' || c == ':') {
                bits |= kName;
            }
            // GetChar's plain case: one byte, read as itself.
            if ((!utf8 || TiXmlBase::utf8ByteTable[byte] == 1) && c != '&') {
                bits |= kPlain;
            }
            // Might open a declaration under the parser's case-blind comparison with "<?xml".
            if (Lexer::ToLower(c, encoding) == Lexer::ToLower('?', encoding)) {
                bits |= kQuestion;
            }
            m_bits[byte] = bits;
        }
    }

    TiXmlEncoding encoding() const { return m_encoding; }

    bool space(char c) const { return has(c, kSpace); }
    bool nameStart(char c) const { return has(c, kNameStart); }
    bool name(char c) const { return has(c, kName); }
    bool plain(char c) const { return has(c, kPlain); }
    bool question(char c) const { return has(c, kQuestion); }

    // SkipWhiteSpace. Its walk looks at one position at a time, so the library can take over at a
    // byte that might start a byte order mark.
    const char* skipSpace(const char* p) const {
        if (!p || !*p) {
            return nullptr;
        }
        while (space(*p) && static_cast<unsigned char>(*p) != 0xEF) {
            ++p;
        }
        return static_cast<unsigned char>(*p) == 0xEF ? Lexer::SkipWhiteSpace(p, m_encoding) : p;
    }

private:
    static constexpr std::uint8_t kSpace = 1;
    static constexpr std::uint8_t kNameStart = 2;
    static constexpr std::uint8_t kName = 4;
    static constexpr std::uint8_t kPlain = 8;
    static constexpr std::uint8_t kQuestion = 16;

    bool has(char c, std::uint8_t bit) const {
        return (m_bits[static_cast<unsigned char>(c)] & bit) != 0;
    }

    TiXmlEncoding m_encoding;
    std::uint8_t m_bits[256] = {};
};

// ReadName: past the name at p, or null where no name starts.
const char* skipName(const char* p, const CharClasses& classes) {
    if (!p || !*p || !classes.nameStart(*p)) {
        return nullptr;
    }
    while (classes.name(*p)) {
        ++p;
    }
    return p;
}

// GetChar: past one character of text, an entity counting as one; null on a byte that starts no
// character.
const char* skipChar(const char* p, const CharClasses& classes) {
    if (classes.plain(*p)) {
        return p + 1;
    }
    char character[4] = {};
    int length = 0;
    return Lexer::GetChar(p, character, &length, classes.encoding());
}

// ReadText up to a one-character end: past that end, or null where the text ends before it or
// right after it. Text that is not trimmed keeps its white space and reads it as characters.
const char* skipText(const char* p, char end, bool trimWhiteSpace, const CharClasses& classes) {
    if (trimWhiteSpace && TiXmlBase::IsWhiteSpaceCondensed()) {
        p = classes.skipSpace(p);
        while (p && *p && *p != end) {
            p = classes.space(*p) ? p + 1 : skipChar(p, classes);
        }
    } else {
        while (p && *p && *p != end) {
            p = skipChar(p, classes);
        }
    }
    if (p && *p) {
        ++p;
    }
    return p && *p ? p : nullptr;
}

// Past the first occurrence of terminator at or after p, or the end of the text when there is
// none; the loops of the parser that look for it without reading characters.
const char* pastTerminator(const char* p, const char* terminator) {
    const char* found = std::strstr(p, terminator);
    return found ? found + std::strlen(terminator) : p + std::strlen(p);
}

// TiXmlAttribute::Parse: past the attribute at p, or null where the parse ends.
const char* skipAttribute(const char* p, const CharClasses& classes) {
    p = classes.skipSpace(p);
    p = p && *p ? skipName(p, classes) : nullptr;
    p = p && *p ? classes.skipSpace(p) : nullptr;
    if (!p || *p != '=') {
        return nullptr;
    }
    p = classes.skipSpace(p + 1);
    if (!p || !*p) {
        return nullptr;
    }
    if (*p == '\'' || *p == '"') {
        return skipText(p + 1, *p, false, classes);
    }
    while (*p && !classes.space(*p) && *p != '/' && *p != '>') {
        if (*p == '\'' || *p == '"') {
            return nullptr;
        }
        ++p;
    }
    return p;
}

// TiXmlComment::Parse, for p at its start tag.
const char* skipComment(const char* p) {
    return pastTerminator(p + 4, "-->");
}

// TiXmlUnknown::Parse, for p at its '<'.
const char* skipUnknown(const char* p) {
    return pastTerminator(p + 1, ">");
}

// TiXmlText::Parse of CDATA, for p at its start tag.
const char* skipCData(const char* p) {
    const char* end = pastTerminator(p + 9, "]]>");
    return *end ? end : nullptr;
}

enum class NodeKind { None, Declaration, Comment, CData, Unknown, Element };

// The parser's choice of node for the markup at p.
NodeKind identify(const char* p, TiXmlEncoding encoding) {
    p = Lexer::SkipWhiteSpace(p, encoding);
    if (!p || *p != '<') {
        return NodeKind::None;
    }
    if (Lexer::StringEqual(p, "<?xml", true, encoding)) {
        return NodeKind::Declaration;
    }
    if (Lexer::StringEqual(p, "<!--", false, encoding)) {
        return NodeKind::Comment;
    }
    if (Lexer::StringEqual(p, "<![CDATA[", false, encoding)) {
        return NodeKind::CData;
    }
    if (Lexer::StringEqual(p, "<!", false, encoding)) {
        return NodeKind::Unknown;
    }
    if (Lexer::IsAlpha(static_cast<unsigned char>(p[1]), encoding) || p[1] == '_') {
        return NodeKind::Element;
    }
    return NodeKind::Unknown;
}

// identify for p at a '<' that follows no white space: only a '?' or a '!' after it needs the
// comparisons with the other start tags.
NodeKind identifyMarkup(const char* p, const CharClasses& classes) {
    if (p[1] != '!' && !classes.question(p[1])) {
        return classes.nameStart(p[1]) ? NodeKind::Element : NodeKind::Unknown;
    }
    return identify(p, classes.encoding());
}

// The encoding that the parser switches to after a document-level declaration.
TiXmlEncoding encodingAfter(const TiXmlDeclaration& declaration) {
    const char* name = declaration.Encoding();
    if (*name == 0 || Lexer::StringEqual(name, "UTF-8", true, TIXML_ENCODING_UNKNOWN) ||
        Lexer::StringEqual(name, "UTF8", true, TIXML_ENCODING_UNKNOWN)) {
        return TIXML_ENCODING_UTF8;
    }
    return TIXML_ENCODING_LEGACY;
}

// Follows TinyXML's recursive descent with an explicit stack. Nodes that cannot hold elements are
// stepped over as the parser reads them; a declaration is parsed by the library itself, under a
// scratch document that absorbs its error reports.
// Wherever the parser gives up, so does the scan: the parser reaches nothing after that point.
class ShapeScan {
public:
    explicit ShapeScan(TiXmlEncoding encoding) : m_classes(encoding) {}

    XmlShape shape() const { return m_shape; }

    bool overLimit() const { return !m_shape.withinLimits(); }

    TiXmlEncoding encoding() const { return m_classes.encoding(); }

    void setEncoding(TiXmlEncoding encoding) { m_classes = CharClasses(encoding); }

    // Past the element whose start tag is at p, or null where the parse ends.
    const char* element(const char* p);

    // Past the node of the given kind (not an element) at p, or null where the parse ends.
    const char* leaf(NodeKind kind, const char* p);

private:
    enum class StartTag { Empty, Open, Failed };
    enum class ValueEnd { EndTag, Child, Failed };

    // An element's name, where its start tag has it in the text.
    struct Name {
        const char* start = nullptr;
        std::size_t length = 0;
    };

    StartTag startTag(const char*& p, Name& name);
    ValueEnd value(const char*& p);
    bool endTag(const char*& p, const Name& name) const;
    void noteDepth(std::size_t depth);

    CharClasses m_classes;
    XmlShape m_shape;
    TiXmlDocument m_scratch;
};

const char* ShapeScan::element(const char* p) {
    std::vector<Name> endTags;
    for (;;) {
        noteDepth(endTags.size() + 1);
        Name tag;
        const StartTag start = overLimit() ? StartTag::Failed : startTag(p, tag);
        if (start == StartTag::Failed) {
            return nullptr;
        }
        if (start == StartTag::Open) {
            endTags.push_back(tag);
        }
        for (;;) {
            if (endTags.empty()) {
                return p;
            }
            const ValueEnd end = value(p);
            if (end == ValueEnd::Failed) {
                return nullptr;
            }
            if (end == ValueEnd::Child) {
                break;
            }
            if (!endTag(p, endTags.back())) {
                return nullptr;
            }
            endTags.pop_back();
        }
    }
}

const char* ShapeScan::leaf(NodeKind kind, const char* p) {
    if (kind == NodeKind::Comment) {
        return skipComment(p);
    }
    if (kind == NodeKind::CData) {
        return skipCData(p);
    }
    if (kind != NodeKind::Declaration) {
        return skipUnknown(p);
    }
    // Declarations are rare and read their attributes their own way; the library parses them.
    auto* node = new TiXmlDeclaration();
    m_scratch.LinkEndChild(node);
    p = node->Parse(p, nullptr, m_classes.encoding());
    m_scratch.Clear();
    return p;
}

ShapeScan::StartTag ShapeScan::startTag(const char*& p, Name& name) {
    p = m_classes.skipSpace(p);
    if (!p || *p != '<') {
        return StartTag::Failed;
    }
    p = m_classes.skipSpace(p + 1);
    name.start = p;
    p = skipName(p, m_classes);
    name.length = p ? static_cast<std::size_t>(p - name.start) : 0;
    std::size_t attributes = 0;
    for (;;) {
        p = p && *p ? m_classes.skipSpace(p) : nullptr;
        if (!p || !*p) {
            return StartTag::Failed;
        }
        if (*p == '/') {
            if (p[1] != '>') {
                return StartTag::Failed;
            }
            p += 2;
            return StartTag::Empty;
        }
        if (*p == '>') {
            ++p;
            return StartTag::Open;
        }
        // A repeated name ends the parser's work at that attribute; counting on only overestimates.
        p = skipAttribute(p, m_classes);
        m_shape.attributes = std::max(m_shape.attributes, ++attributes);
        if (overLimit()) {
            return StartTag::Failed;
        }
    }
}

ShapeScan::ValueEnd ShapeScan::value(const char*& p) {
    const char* withWhiteSpace = p;
    p = m_classes.skipSpace(p);
    while (p && *p) {
        if (*p != '<') {
            // TiXmlText::Parse: stops at the '<' after the text, unless the text ends there.
            p = skipText(TiXmlBase::IsWhiteSpaceCondensed() ? p : withWhiteSpace, '<', true,
                         m_classes);
            p = p ? p - 1 : nullptr;
        } else if (p[1] == '/') {
            return ValueEnd::EndTag;
        } else {
            const NodeKind kind = identifyMarkup(p, m_classes);
            if (kind == NodeKind::Element) {
                return ValueEnd::Child;
            }
            p = kind == NodeKind::None ? nullptr : leaf(kind, p);
        }
        withWhiteSpace = p;
        p = m_classes.skipSpace(p);
    }
    return ValueEnd::Failed;
}

// For p at "</"; the name holds no NUL, so the comparison stops within the text.
bool ShapeScan::endTag(const char*& p, const Name& name) const {
    if (std::strncmp(p + 2, name.start, name.length) != 0) {
        return false;
    }
    p = m_classes.skipSpace(p + 2 + name.length);
    if (!p || *p != '>') {
        return false;
    }
    ++p;
    return true;
}

void ShapeScan::noteDepth(std::size_t depth) {
    m_shape.depth = std::max(m_shape.depth, depth);
}

} // namespace

XmlShape measureXmlShape(const char* text) {
    TiXmlEncoding encoding = TIXML_ENCODING_UNKNOWN;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    if (bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
        encoding = TIXML_ENCODING_UTF8;
    }
    ShapeScan scan(encoding);
    const char* p = Lexer::SkipWhiteSpace(text, encoding);
    while (p && *p) {
        const NodeKind kind = identify(p, scan.encoding());
        if (kind == NodeKind::None) {
            break;
        }
        if (kind == NodeKind::Element) {
            p = scan.element(p);
        } else if (kind == NodeKind::Declaration && scan.encoding() == TIXML_ENCODING_UNKNOWN) {
            TiXmlDeclaration declaration;
            p = declaration.Parse(p, nullptr, scan.encoding());
            scan.setEncoding(encodingAfter(declaration));
        } else {
            p = scan.leaf(kind, p);
        }
        p = Lexer::SkipWhiteSpace(p, scan.encoding());
    }
    return scan.shape();
}

std::string parserInput(std::string bytes) {
    // Most files hold no NUL and no CR: two library scans then replace the loop over every byte.
    const void* nul = std::memchr(bytes.data(), '\0', bytes.size());
    const std::size_t size =
        nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - bytes.data()) : bytes.size();
    const void* cr = std::memchr(bytes.data(), '\r', size);
    if (!cr) {
        bytes.resize(size);
        bytes.append(kParserOverrun, '\0');
        return bytes;
    }
    std::size_t out = static_cast<std::size_t>(static_cast<const char*>(cr) - bytes.data());
    for (std::size_t in = out; in < size; ++in) {
        if (bytes[in] == '\r') {
            bytes[out++] = '\n';
            if (in + 1 < bytes.size() && bytes[in + 1] == '\n') {
                ++in;
            }
        } else {
            bytes[out++] = bytes[in];
        }
    }
    bytes.resize(out);
    bytes.append(kParserOverrun, '\0');
    return bytes;
}
