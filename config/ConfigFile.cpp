#include "config/ConfigFile.h"

#include "posix/Descriptor.h"
#include "posix/Files.h"
#include "posix/Path.h"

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

// The file a path finally names, so that a save through a symbolic link keeps the link.
std::string resolvedPath(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                         &std::free);
    return resolved ? std::string(resolved.get()) : path;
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

// Prints doc into the file through a stream of its own on a copy of the
// descriptor, which fclose closes; the file itself stays open to be finished.
bool print(const TiXmlDocument& doc, int fd) {
    posix::Descriptor copy(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
    FILE* file = copy.valid() ? ::fdopen(copy.get(), "w") : nullptr;
    if (!file) {
        return false;
    }
    copy.release();
    const bool written = doc.SaveFile(file) && std::fflush(file) == 0;
    const bool closed = std::fclose(file) == 0;
    return written && closed;
}

bool replaceFile(const TiXmlDocument& doc, const std::string& target) {
    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (exists &&
        (!S_ISREG(old.st_mode) || ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)) {
        return false;
    }
    const auto [folder, name] = posix::path::split(target);
    posix::TemporaryFile replacement(folder, name);
    return replacement.fd() >= 0 && (!exists || takeOverAttributes(replacement.fd(), old)) &&
           print(doc, replacement.fd()) && replacement.finish() &&
           replacement.publishReplacing(target);
}

} // namespace

bool readConfigBytes(const std::string& path, std::string& bytes) {
    // The zeros that parserInput appends fit in the same buffer.
    auto read = posix::readRegularFile(path, kMaxConfigFileBytes, kParserOverrun);
    if (!read) {
        return false;
    }
    bytes = std::move(*read);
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
