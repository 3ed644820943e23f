#pragma once

// Which processes are drivers of this package: judged by the identity (device
// and inode) of the files they run against the driver bundle's files as this
// process's mount namespace shows them, never by the text of a path alone. A
// process that still runs a bundle file which an upgrade has since replaced
// is one too (see BundleFiles::heldFormerly).

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace DriverIdentity {

enum class Verdict {
    Driver,
    NotDriver,
    Unreadable, // this process may not look at it (another user's)
    Unknown,    // a look at it failed otherwise: it may be a driver
};

// The regular files and folders inside a folder, and the folder itself, by
// identity; links inside are not followed.
class BundleFiles {
public:
    // Reads the folder at `bundle`; empty when there is none.
    explicit BundleFiles(const std::string& bundle);

    bool empty() const { return m_files.empty(); }
    // Whether every file of the folder was read: false when the folder, or a
    // folder or entry inside it, is there but could not be opened, listed to
    // its end or looked at (or lies too deep), so that a file of it may be
    // missing from the set. A folder that is not there is known to be empty.
    bool known() const { return m_known; }
    // Whether the file that `path` names (following links) is one of them;
    // an errno value in `*error` when it cannot be looked at, else 0.
    bool holds(const std::string& path, int* error) const;
    // Whether process `pid`, whose program's status is `program`, runs a file
    // that was one of them and has since been deleted or replaced, as a
    // package upgrade replaces them under running drivers, or as a removal
    // deletes them under a driver that would not stop. A folder that is gone
    // still tells this: the kernel names the deleted file by the path it had.
    Verdict heldFormerly(int pid, const struct stat& program) const;
    // Whether the file whose status is `info` is one of them.
    bool holds(const struct stat& info) const;

private:
    // What the listings of a file system tell.
    struct Listings {
        bool giveInodes = false; // a listing holds each file's own inode number
        // Every folder lies on the file system's device unless something is
        // mounted there (not so on btrfs: a subvolume has a device of its own).
        bool oneDevice = false;
    };
    // What the listings of the file system holding the folder open as `folder` tell.
    static Listings listingsOf(int folder);

    // A folder of the bundle being read: open as `fd`, at `path`, on `device`.
    struct Folder {
        int fd;
        std::string path;
        dev_t device;
        Listings listings; // what its file system's listings tell
    };

    // Where the folder would be when it is not there: the deepest folder
    // above it that is, by its device and whether only root can change it.
    void takePlaceOfAbsentFolder();
    // Adds the files in `folder`, and `depthLeft` levels below it.
    void addFolder(const Folder& folder, int depthLeft);
    // Adds the entry `name` of `folder` as its status tells, and what lies below it.
    void addEntry(const Folder& folder, const std::string& name, int depthLeft);
    // Adds the folder `name` of `folder` and what lies below it; false when it
    // cannot be entered. `listedInode` is its inode number when `folder`'s
    // listing tells its identity.
    bool enterFolder(const Folder& folder, const std::string& name, int depthLeft,
                     std::optional<ino_t> listedInode = std::nullopt);

    std::string m_path;
    // The folders of the bundle in which something is mounted, by the paths
    // the mount table gives; none when the table cannot be read.
    std::optional<std::set<std::string>> m_foldersHoldingMounts;
    // The file system the bundle lies on, and whether only root could have
    // put anything at its path.
    dev_t m_device = 0;
    bool m_rootsAlone = false;
    bool m_known = true;
    // Sorted once read: one look-up per process, many thousand files.
    std::vector<std::pair<dev_t, ino_t>> m_files;
};

// Whether process `pid` is a driver: its executable is one of `bundle`'s
// files (see also heldFormerly), or, when `named` (the driver's
// configuration names it), it is an interpreter running a script of the
// bundle: its command line's first argument that is not an option names one
// of the files, as the process itself resolves it, and that file's "#!" line
// names the process's own executable, or the file has no "#!" line and the
// process's executable is a shell that /etc/shells lists (a shell runs such a
// file itself; any other program only reads it). This process is never a driver. The caller pins
// the process beforehand (see ProcessDescriptor.h) and signals it through that pin afterwards, so
// that the verdict was made on the process that gets the signal.
Verdict judge(int pid, bool named, const BundleFiles& bundle);

// Whether an argument of process `pid`'s command line is `folder` or a path
// inside it, by its text: what a process whose program cannot be looked at
// shows of being a driver. None when the command line cannot be read.
std::optional<bool> commandLineNames(int pid, const std::string& folder);

} // namespace DriverIdentity
