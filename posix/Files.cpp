#include "Files.h"

#include "Descriptor.h"
#include "Eintr.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

// The file at `path` opened for reading if it is a regular file, with its
// size; an invalid descriptor otherwise.
Descriptor openRegularFile(const std::string& path, std::size_t& size) {
    // O_NONBLOCK keeps a FIFO from blocking the open; it is then refused as not regular.
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat status {};
    if (!fd.valid() || ::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return Descriptor(-1);
    }
    size = static_cast<std::size_t>(status.st_size);
    return fd;
}

} // namespace

std::optional<std::string> readRegularFile(const std::string& path, std::size_t maxBytes,
                                           std::size_t spareCapacity) {
    std::size_t size = 0;
    const Descriptor fd = openRegularFile(path, size);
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

bool readRegularFileInPieces(const std::string& path, std::size_t pieceSize,
                             const std::function<void(std::string_view)>& take) {
    std::size_t size = 0;
    const Descriptor fd = openRegularFile(path, size);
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

TemporaryFile::TemporaryFile(const std::string& folder, const std::string& stem)
    : m_folder(folder), m_path(folder + "/." + stem + ".XXXXXX") {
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
    if (m_fd < 0) {
        return false;
    }
    const bool synced = ::fsync(m_fd) == 0;
    const bool closed = ::close(m_fd) == 0;
    m_fd = -1;
    return synced && closed;
}

bool TemporaryFile::publishReplacing(const std::string& target) {
    if (m_path.empty() || m_fd >= 0 || ::rename(m_path.c_str(), target.c_str()) != 0) {
        return false;
    }
    m_path.clear();
    syncFolder(m_folder);
    return true;
}

bool TemporaryFile::publishAsNew(const std::string& target) {
    return !m_path.empty() && m_fd < 0 && ::link(m_path.c_str(), target.c_str()) == 0;
}

} // namespace posix
