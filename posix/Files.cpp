#include "posix/Files.h"

#include "posix/Descriptor.h"
#include "posix/Eintr.h"
#include "posix/FolderDescriptor.h"
#include "posix/Path.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <vector>

namespace posix {

bool appendAll(int fd, std::size_t maxBytes, std::string& bytes) {
    char chunk[16384];
    for (;;) {
        const ssize_t count = retryOnEintr([&] { return ::read(fd, chunk, sizeof chunk); });
        if (count <= 0) {
            return count == 0;
        }
        if (bytes.size() + static_cast<std::size_t>(count) > maxBytes) {
            return false;
        }
        bytes.append(chunk, static_cast<std::size_t>(count));
    }
}

namespace {

// The regular file `name` in `folder` opened for reading, with its size; an
// invalid descriptor otherwise. The reopening through /proc/self/fd opens the
// very inode that was looked at, whatever its name leads to by now.
Descriptor openRegularFileAt(int folder, const std::string& name, std::size_t& size) {
    const Descriptor located(::openat(folder, name.c_str(), O_PATH | O_CLOEXEC));
    struct stat status {};
    if (!located.valid() || ::fstat(located.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return Descriptor(-1);
    }
    size = static_cast<std::size_t>(status.st_size);
    const std::string self = "/proc/self/fd/" + std::to_string(located.get());
    return Descriptor(::open(self.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
}

// The same for an entry of a folder closed to others, where nobody but root
// and this process's user can put another file at the name between the look
// and the open: a regular file is looked at where it stands and opened by its
// name (two system calls fewer, for scans of many entries). A link may lead
// into any folder, so it is followed the careful way.
Descriptor openRegularEntry(const FolderDescriptor& folder, const std::string& name) {
    struct stat status {};
    const bool entry = folder.closedToOthers() && name.find('/') == std::string::npos;
    if (!entry || ::fstatat(folder.fd(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
        S_ISLNK(status.st_mode)) {
        std::size_t size = 0;
        return openRegularFileAt(folder.fd(), name, size);
    }
    return Descriptor(S_ISREG(status.st_mode)
                          ? ::openat(folder.fd(), name.c_str(),
                                     O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)
                          : -1);
}

bool readInPieces(const Descriptor& fd, std::size_t pieceSize,
                  const std::function<void(std::string_view)>& take) {
    if (!fd.valid()) {
        return false;
    }
    // One buffer per thread: a scan reads thousands of small files in a row.
    thread_local std::vector<char> piece;
    piece.resize(std::max(piece.size(), pieceSize));
    for (;;) {
        const ssize_t count =
            retryOnEintr([&] { return ::read(fd.get(), piece.data(), pieceSize); });
        if (count <= 0) {
            return count == 0;
        }
        take(std::string_view(piece.data(), static_cast<std::size_t>(count)));
        // A regular file reads short only at its end; no read is spent to see it.
        if (static_cast<std::size_t>(count) < pieceSize) {
            return true;
        }
    }
}

} // namespace

std::optional<std::string> readRegularFile(const std::string& path, std::size_t maxBytes,
                                           std::size_t spareCapacity) {
    return readRegularFileAt(AT_FDCWD, path, maxBytes, spareCapacity);
}

std::optional<std::string> readRegularFileAt(int folder, const std::string& name,
                                             std::size_t maxBytes, std::size_t spareCapacity) {
    std::size_t size = 0;
    const Descriptor fd = openRegularFileAt(folder, name, size);
    // A file that is too large is refused without reading it; appendAll still stops one that grows.
    if (!fd.valid() || size > maxBytes) {
        return std::nullopt;
    }
    // One buffer for the whole file, rather than a string that doubles its way
    // there; the size is only a hint, for a file may change while read.
    std::string bytes;
    bytes.reserve(size + spareCapacity);
    if (!appendAll(fd.get(), maxBytes, bytes)) {
        return std::nullopt;
    }
    return bytes;
}

std::optional<std::vector<std::string>> namesInFolder(int folder) {
    // A listing of its own, so that the caller's descriptor keeps its offset
    // and an O_PATH descriptor will do.
    const Descriptor listing(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::vector<std::string> names;
    const bool whole =
        listing.valid() && forEachEntryInFolder(listing.get(), [&](const dirent& entry) {
            names.emplace_back(entry.d_name);
        });
    return whole ? std::optional<std::vector<std::string>>(std::move(names)) : std::nullopt;
}

bool forEachEntryInFolder(int folder, const std::function<void(const dirent&)>& take) {
    // The kernel's records, read without the stream that readdir would set up
    // (and check) for every folder; on Linux their layout is glibc's dirent.
    static_assert(sizeof(dirent) == sizeof(dirent64) &&
                  offsetof(dirent, d_name) == offsetof(dirent64, d_name));
    alignas(dirent64) char records[32768];
    for (;;) {
        const ssize_t length =
            retryOnEintr([&] { return ::getdents64(folder, records, sizeof records); });
        if (length <= 0) {
            return length == 0;
        }
        for (ssize_t at = 0; at < length;) {
            const auto* entry = reinterpret_cast<const dirent*>(records + at);
            at += entry->d_reclen;
            const std::string_view name = entry->d_name;
            if (name != "." && name != "..") {
                take(*entry);
            }
        }
    }
}

bool FileStamp::operator==(const FileStamp& other) const {
    const auto same = [](const timespec& a, const timespec& b) {
        return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
    };
    return device == other.device && inode == other.inode && size == other.size &&
           same(modified, other.modified) && same(changed, other.changed);
}

std::string linkText(const std::string& path) {
    std::string text(PATH_MAX, '\0');
    const ssize_t length = ::readlink(path.c_str(), text.data(), text.size());
    text.resize(length > 0 && static_cast<std::size_t>(length) < text.size()
                    ? static_cast<std::size_t>(length)
                    : 0);
    return text;
}

std::string besideThisProgram(const std::string& name) {
    const std::string program = linkText("/proc/self/exe");
    return program.empty() ? std::string() : path::join(path::split(program).first, name);
}

std::optional<FileStamp> fileStamp(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return FileStamp{status.st_dev, status.st_ino, status.st_size, status.st_mtim, status.st_ctim};
}

bool readRegularFileInPieces(const std::string& path, std::size_t pieceSize,
                             const std::function<void(std::string_view)>& take) {
    return readRegularFileInPiecesAt(AT_FDCWD, path, pieceSize, take);
}

bool readRegularFileInPiecesAt(int folder, const std::string& name, std::size_t pieceSize,
                               const std::function<void(std::string_view)>& take) {
    std::size_t size = 0;
    return readInPieces(openRegularFileAt(folder, name, size), pieceSize, take);
}

bool readRegularFileInPiecesAt(const FolderDescriptor& folder, const std::string& name,
                               std::size_t pieceSize,
                               const std::function<void(std::string_view)>& take) {
    return readInPieces(openRegularEntry(folder, name), pieceSize, take);
}

bool writeAll(int fd, std::string_view text, Sigpipe sigpipe) {
    bool socket = sigpipe == Sigpipe::Suppressed;
    while (!text.empty()) {
        const ssize_t count = retryOnEintr([&] {
            return socket ? ::send(fd, text.data(), text.size(), MSG_NOSIGNAL)
                          : ::write(fd, text.data(), text.size());
        });
        if (count < 0 && socket && errno == ENOTSOCK) {
            socket = false;
            continue;
        }
        if (count <= 0) {
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(count));
    }
    return true;
}

void syncFolder(const std::string& folder) {
    const Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.valid()) {
        ::fsync(fd.get());
    }
}

bool discardStandardError() {
    const Descriptor nothing(::open("/dev/null", O_WRONLY | O_CLOEXEC));
    return nothing.valid() && ::dup2(nothing.get(), STDERR_FILENO) == STDERR_FILENO;
}

TemporaryFile::TemporaryFile(const std::string& folder, const std::string& stem, Naming naming)
    : m_folder(folder) {
    if (naming == Naming::Unnamed) {
        m_fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        if (m_fd >= 0) {
            return;
        }
    }
    m_path = folder + "/." + stem + ".XXXXXX";
    m_fd = ::mkostemp(m_path.data(), O_CLOEXEC);
    if (m_fd < 0) {
        m_path.clear();
    }
}

TemporaryFile::~TemporaryFile() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
    if (!m_path.empty()) {
        ::unlink(m_path.c_str());
    }
}

bool TemporaryFile::finish() {
    if (m_fd < 0 || m_finished) {
        return false;
    }
    m_finished = true;
    const bool synced = ::fsync(m_fd) == 0;
    if (m_path.empty()) {
        return synced; // kept open: without a name, the descriptor is the file
    }
    const bool closed = ::close(m_fd) == 0;
    m_fd = -1;
    return synced && closed;
}

bool TemporaryFile::publishReplacing(const std::string& target) {
    if (m_path.empty() || !m_finished || ::rename(m_path.c_str(), target.c_str()) != 0) {
        return false;
    }
    m_path.clear();
    syncFolder(m_folder);
    return true;
}

bool TemporaryFile::publishAsNew(const std::string& target) {
    if (!m_finished) {
        return false;
    }
    if (!m_path.empty()) {
        return ::link(m_path.c_str(), target.c_str()) == 0;
    }
    // An unnamed file gets its first name through its descriptor's entry.
    const std::string self = "/proc/self/fd/" + std::to_string(m_fd);
    return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

} // namespace posix
