#include "ConfigFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Covers the farthest the parser reads past the NUL ending a text: a multi-byte character that
// the text cuts short, then a terminator of up to three characters that it then looks for.
constexpr std::size_t kParserOverrun = 16;

// TinyXML's own lexical steps, so that the shape scan moves through a text exactly as the parser.
struct Lexer : TiXmlBase {
    using TiXmlBase::IsAlpha;
    using TiXmlBase::ReadName;
    using TiXmlBase::SkipWhiteSpace;
    using TiXmlBase::StringEqual;
};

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
// parsed by the library itself, each under a scratch document that absorbs their error reports.
// Wherever the parser gives up, so does the scan: the parser reaches nothing after that point.
class ShapeScan {
public:
    explicit ShapeScan(TiXmlEncoding encoding) : m_encoding(encoding) {}

    XmlShape shape() const { return m_shape; }

    bool overLimit() const { return !m_shape.withinLimits(); }

    TiXmlEncoding encoding() const { return m_encoding; }

    void setEncoding(TiXmlEncoding encoding) { m_encoding = encoding; }

    // Past the element whose start tag is at p, or null where the parse ends.
    const char* element(const char* p);

    // Past the node of the given kind (not an element) at p, or null where the parse ends.
    const char* leaf(NodeKind kind, const char* p);

private:
    enum class StartTag { Empty, Open, Failed };
    enum class ValueEnd { EndTag, Child, Failed };

    StartTag startTag(const char*& p, std::string& endTag);
    ValueEnd value(const char*& p);
    bool endTag(const char*& p, const std::string& endTag) const;
    void noteDepth(std::size_t depth);

    TiXmlEncoding m_encoding;
    XmlShape m_shape;
    TiXmlDocument m_scratch;
};

const char* ShapeScan::element(const char* p) {
    std::vector<std::string> endTags;
    for (;;) {
        noteDepth(endTags.size() + 1);
        std::string tag;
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
    TiXmlNode* node = nullptr;
    if (kind == NodeKind::Declaration) {
        node = new TiXmlDeclaration();
    } else if (kind == NodeKind::Comment) {
        node = new TiXmlComment();
    } else if (kind == NodeKind::CData) {
        auto* text = new TiXmlText("");
        text->SetCDATA(true);
        node = text;
    } else {
        node = new TiXmlUnknown();
    }
    m_scratch.LinkEndChild(node);
    p = node->Parse(p, nullptr, m_encoding);
    m_scratch.Clear();
    return p;
}

ShapeScan::StartTag ShapeScan::startTag(const char*& p, std::string& endTag) {
    p = Lexer::SkipWhiteSpace(p, m_encoding);
    if (!p || *p != '<') {
        return StartTag::Failed;
    }
    p = Lexer::SkipWhiteSpace(p + 1, m_encoding);
    std::string name;
    p = p ? Lexer::ReadName(p, &name, m_encoding) : nullptr;
    std::size_t attributes = 0;
    for (;;) {
        p = p && *p ? Lexer::SkipWhiteSpace(p, m_encoding) : nullptr;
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
            endTag = "</" + name;
            return StartTag::Open;
        }
        // A repeated name ends the parser's work at that attribute; counting on only overestimates.
        TiXmlAttribute attribute;
        p = attribute.Parse(p, nullptr, m_encoding);
        m_shape.attributes = std::max(m_shape.attributes, ++attributes);
        if (overLimit()) {
            return StartTag::Failed;
        }
    }
}

ShapeScan::ValueEnd ShapeScan::value(const char*& p) {
    const char* withWhiteSpace = p;
    p = Lexer::SkipWhiteSpace(p, m_encoding);
    while (p && *p) {
        if (*p != '<') {
            TiXmlText text("");
            p = text.Parse(TiXmlBase::IsWhiteSpaceCondensed() ? p : withWhiteSpace, nullptr,
                           m_encoding);
        } else if (Lexer::StringEqual(p, "</", false, m_encoding)) {
            return ValueEnd::EndTag;
        } else {
            const NodeKind kind = identify(p, m_encoding);
            if (kind == NodeKind::Element) {
                return ValueEnd::Child;
            }
            p = kind == NodeKind::None ? nullptr : leaf(kind, p);
        }
        withWhiteSpace = p;
        p = Lexer::SkipWhiteSpace(p, m_encoding);
    }
    return ValueEnd::Failed;
}

bool ShapeScan::endTag(const char*& p, const std::string& endTag) const {
    if (!Lexer::StringEqual(p, endTag.c_str(), false, m_encoding)) {
        return false;
    }
    p = Lexer::SkipWhiteSpace(p + endTag.size(), m_encoding);
    if (!p || *p != '>') {
        return false;
    }
    ++p;
    return true;
}

void ShapeScan::noteDepth(std::size_t depth) {
    m_shape.depth = std::max(m_shape.depth, depth);
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return m_fd; }

private:
    int m_fd;
};

bool readAll(int fd, std::string& bytes) {
    char chunk[16384];
    for (;;) {
        const ssize_t count = ::read(fd, chunk, sizeof chunk);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return count == 0;
        }
        if (bytes.size() + static_cast<std::size_t>(count) > kMaxConfigFileBytes) {
            return false;
        }
        bytes.append(chunk, static_cast<std::size_t>(count));
    }
}

// The file a path finally names, so that a save through a symbolic link keeps the link.
std::string resolvedPath(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                         &std::free);
    return resolved ? std::string(resolved.get()) : path;
}

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseNameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Gives the new file the old one's mode and, best effort, its owner; false if the mode cannot be
// kept, since the file would then open up or lock out its other users.
bool takeOverAttributes(int fd, const struct stat& old) {
    if (::fchmod(fd, old.st_mode & 07777) != 0) {
        return false;
    }
    if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
        if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
            // Only a privileged process may give a file away; the file is then the saver's.
        }
    }
    return true;
}

bool printAndSync(const TiXmlDocument& doc, int fd) {
    FILE* file = ::fdopen(fd, "w");
    if (!file) {
        ::close(fd);
        return false;
    }
    const bool written = doc.SaveFile(file) && std::fflush(file) == 0 && ::fsync(fd) == 0;
    const bool closed = std::fclose(file) == 0;
    return written && closed;
}

void syncFolder(const std::string& folder) {
    const FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) {
        ::fsync(dir.get());
    }
}

// Fills the new file, which takes over fd; old is the file it replaces, if there is one.
bool writeTemporary(const TiXmlDocument& doc, int fd, const struct stat* old) {
    if (old && !takeOverAttributes(fd, *old)) {
        ::close(fd);
        return false;
    }
    return printAndSync(doc, fd);
}

bool replaceFile(const TiXmlDocument& doc, const std::string& target) {
    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (exists &&
        (!S_ISREG(old.st_mode) || ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)) {
        return false;
    }
    const std::string folder = folderOf(target);
    std::string temporary = folder + "/." + baseNameOf(target) + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    if (!writeTemporary(doc, fd, exists ? &old : nullptr) ||
        ::rename(temporary.c_str(), target.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    syncFolder(folder);
    return true;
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

bool readConfigBytes(const std::string& path, std::string& bytes) {
    const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat status {};
    if (fd.get() < 0 || ::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return false;
    }
    std::string read;
    if (!readAll(fd.get(), read)) {
        return false;
    }
    bytes = std::move(read);
    return true;
}

std::string parserInput(std::string bytes) {
    std::size_t out = 0;
    for (std::size_t in = 0; in < bytes.size() && bytes[in] != '\0'; ++in) {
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

bool parseConfigBytes(TiXmlDocument& doc, std::string bytes) {
    const std::string text = parserInput(std::move(bytes));
    if (!measureXmlShape(text.c_str()).withinLimits()) {
        return false;
    }
    doc.Parse(text.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
    return !doc.Error();
}

bool loadConfigDocument(TiXmlDocument& doc, const std::string& path) {
    try {
        std::string bytes;
        if (!readConfigBytes(path, bytes) || !parseConfigBytes(doc, std::move(bytes))) {
            return false;
        }
        doc.SetValue(path);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool saveConfigDocument(const TiXmlDocument& doc, const std::string& path) {
    try {
        return replaceFile(doc, resolvedPath(path));
    } catch (const std::bad_alloc&) {
        return false;
    }
}
