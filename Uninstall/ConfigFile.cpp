#include "ConfigFile.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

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

bool readConfigBytes(const std::string& path, std::string& bytes) {
    const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat status {};
    // A file that is too large is refused without reading it; readAll still stops one that grows.
    if (fd.get() < 0 || ::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        static_cast<std::size_t>(status.st_size) > kMaxConfigFileBytes) {
        return false;
    }
    // One buffer for the whole file and the zeros that parserInput appends, rather than a string
    // that doubles its way there; the size is only a hint, for a file may change while read.
    std::string read;
    read.reserve(static_cast<std::size_t>(status.st_size) + kParserOverrun);
    if (!readAll(fd.get(), read)) {
        return false;
    }
    bytes = std::move(read);
    return true;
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
