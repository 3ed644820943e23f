#pragma once

// Reading and writing whole files with the care that files written by others
// need: a bounded read that never blocks, and a new file that appears at its
// name complete or not at all.

#include <dirent.h>
#include <sys/types.h>

#include <cstddef>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace posix {

class FolderDescriptor;

// The bytes of the regular file at `path` if it holds at most `maxBytes`, also
// when it grows while it is read. Only a regular file is ever opened for
// reading: what `path` names is first opened without access (O_PATH) and
// looked at, so a FIFO, socket or device is refused like a folder before any
// open that could block or set a device going; the file is then reopened
// through /proc/self/fd, and without /proc nothing can be read. A symbolic
// link is followed. `spareCapacity` bytes are reserved beyond the file's size
// for the caller to append.
std::optional<std::string> readRegularFile(const std::string& path, std::size_t maxBytes,
                                           std::size_t spareCapacity = 0);

// The same for `name` in the folder open as `folder` (a relative `name` is
// taken in that folder whatever its path has become meanwhile).
std::optional<std::string> readRegularFileAt(int folder, const std::string& name,
                                             std::size_t maxBytes, std::size_t spareCapacity = 0);

// The names in the folder open as `folder` (an O_PATH descriptor will do),
// without "." and ".."; none when it cannot be read whole.
std::optional<std::vector<std::string>> namesInFolder(int folder);

// Hands each entry of the folder open for reading as `folder` but "." and ".."
// to `take`, as the folder's listing gives it (the inode number the entry
// holds, and the type when the file system tells it), from the descriptor's
// offset on: a descriptor just opened lists the whole folder. False when the
// folder cannot be read to its end.
bool forEachEntryInFolder(int folder, const std::function<void(const dirent&)>& take);

// What a write or a replacement of a file changes: which file a path names,
// its size and its times.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    bool operator==(const FileStamp& other) const;
    bool operator!=(const FileStamp& other) const { return !(*this == other); }
};

// The stamp of what `path` names, following links; none when nothing is there
// or it cannot be looked at.
std::optional<FileStamp> fileStamp(const std::string& path);

// The text of the symbolic link at `path` (such as a process's exe under
// /proc), or empty when it is none or cannot be read.
std::string linkText(const std::string& path);

// The path of `name` in the folder that holds this program's executable file,
// or empty when /proc cannot tell.
std::string besideThisProgram(const std::string& name);

// Hands the regular file at `path` to `take` in pieces of at most `pieceSize`
// bytes, from its start to its end, so that a file of any size is read in that
// much memory; false, perhaps after some pieces, when it is not a regular file
// (refused as readRegularFile refuses it) or a read fails.
bool readRegularFileInPieces(const std::string& path, std::size_t pieceSize,
                             const std::function<void(std::string_view)>& take);

// The same for `name` in the folder open as `folder`.
bool readRegularFileInPiecesAt(int folder, const std::string& name, std::size_t pieceSize,
                               const std::function<void(std::string_view)>& take);

// The same for the entry `name` of `folder`. In a folder closed to others
// (FolderDescriptor::closedToOthers) nobody else can put another file at the
// name between a look and an open, so an entry that is a regular file is
// looked at where it stands and opened by its name, in two system calls fewer;
// a link is followed as above.
bool readRegularFileInPiecesAt(const FolderDescriptor& folder, const std::string& name,
                               std::size_t pieceSize,
                               const std::function<void(std::string_view)>& take);

// Appends what is left to read from `fd` to `bytes`, up to its end; false on
// an error or when `bytes` would grow past `maxBytes`.
bool appendAll(int fd, std::size_t maxBytes, std::string& bytes);

// What a write to a socket whose reader has gone does.
enum class Sigpipe {
    Raised,     // SIGPIPE, as write() does
    Suppressed, // false (send with MSG_NOSIGNAL); a descriptor that is no socket is written as
                // usual
};

// Writes all of `text` to `fd`; false on an error or a write of nothing.
bool writeAll(int fd, std::string_view text, Sigpipe sigpipe = Sigpipe::Raised);

// Writes out the folder's entries (after a rename or link into it).
void syncFolder(const std::string& folder);

// Points standard error at /dev/null from now on; false when it could not be done.
bool discardStandardError();

// A new file under a temporary name ".<stem>.XXXXXX" in a folder, filled
// through fd() and then published under its real name. The temporary name is
// removed when the object goes, published or not.
class TemporaryFile {
public:
    // How the file is named until it is published.
    enum class Naming {
        Hidden, // ".<stem>.XXXXXX"
        // No name at all (O_TMPFILE) where the folder's file system can make
        // such a file, so that a process killed before publishing leaves
        // nothing behind; a hidden name where it cannot. Only publishAsNew
        // publishes such a file.
        Unnamed,
    };
    TemporaryFile(const std::string& folder, const std::string& stem,
                  Naming naming = Naming::Hidden);
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // The open file, or -1 when it could not be made.
    int fd() const { return m_fd; }
    // Writes the file out (fsync) and closes it (an unnamed file stays open
    // until it is published); false when either fails.
    bool finish();
    // Renames the finished file over `target`, then writes out the folder, so
    // that `target` is at every moment the old file or the new one.
    bool publishReplacing(const std::string& target);
    // Links the finished file to `target` only if nothing has that name, so
    // that a file that appeared meanwhile is never lost; false, with errno
    // EEXIST, when the name is taken.
    bool publishAsNew(const std::string& target);

private:
    std::string m_folder;
    std::string m_path; // empty for an unnamed file
    int m_fd = -1;
    bool m_finished = false;
};

} // namespace posix
