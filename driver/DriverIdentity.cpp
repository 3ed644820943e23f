#include "driver/DriverIdentity.h"

#include "posix/Descriptor.h"
#include "posix/Eintr.h"
#include "posix/Files.h"
#include "posix/Mounts.h"
#include "posix/Path.h"
#include "posix/RootTrust.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace DriverIdentity {
namespace {

// Deeper folders of a bundle are not read: each level holds a descriptor.
constexpr int kMaxDepth = 32;
// The system's own bound on a command line is far below this.
constexpr std::size_t kMaxCommandLine = 1 << 20;

// Room for a "#!" line's interpreter; the kernel reads no more of it either.
constexpr std::size_t kMaxInterpreterLine = 256;

std::string procPath(int pid, const std::string& name) {
    return "/proc/" + std::to_string(pid) + '/' + name;
}

// Whether `error`, met looking at a file of process `pid` through /proc,
// hides whether it is a file of the bundle. Root may look at every file of
// the bundle, so a file that root may not look at (one on another user's
// FUSE mount without allow_other, say) is none of them: for root only a
// refusal of /proc itself, which then does not show the program's path
// either, hides it.
bool unreadable(int pid, int error) {
    if (error != EACCES && error != EPERM) {
        return false;
    }
    char first = 0;
    return ::geteuid() != 0 || ::readlink(procPath(pid, "exe").c_str(), &first, 1) < 0;
}

// The arguments of the process's command line, its program's name first.
std::vector<std::string> commandArguments(int pid) {
    const std::string commandLine =
        posix::readRegularFile(procPath(pid, "cmdline"), kMaxCommandLine).value_or("");
    std::vector<std::string> arguments;
    for (std::size_t start = 0; start < commandLine.size();) {
        const std::size_t end = std::min(commandLine.find('\0', start), commandLine.size());
        arguments.push_back(commandLine.substr(start, end - start));
        start = end + 1;
    }
    return arguments;
}

// The first argument after the program's name that is not an option, or empty.
std::string scriptArgument(int pid) {
    const auto arguments = commandArguments(pid);
    const auto script = std::find_if(
        arguments.begin() + std::min<std::size_t>(arguments.size(), 1), arguments.end(),
        [](const std::string& argument) { return !argument.empty() && argument[0] != '-'; });
    return script == arguments.end() ? std::string() : *script;
}

// The interpreter that the "#!" line of the regular file at `path` names, or empty.
std::string interpreterOf(const std::string& path) {
    const posix::Descriptor file(
        ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat info {};
    if (!file.valid() || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return {};
    }
    std::string line(kMaxInterpreterLine, '\0');
    const ssize_t length =
        posix::retryOnEintr([&] { return ::read(file.get(), line.data(), line.size()); });
    line.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    if (line.compare(0, 2, "#!") != 0) {
        return {};
    }
    const std::size_t start = line.find_first_not_of(" \t", 2);
    const std::size_t end = line.find_first_of(" \t\n", start);
    return start == std::string::npos ? std::string() : line.substr(start, end - start);
}

bool sameFile(const std::string& one, const std::string& other) {
    struct stat first {
    }, second{};
    return ::stat(one.c_str(), &first) == 0 && ::stat(other.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// Whether the process sees the file system as this process does: the same
// mount namespace and the same root, so that the paths the kernel tells of
// its files are paths of ours. A container's process, or a chroot's, is not.
bool sharesOurFileSystemView(int pid) {
    return sameFile(procPath(pid, "ns/mnt"), "/proc/self/ns/mnt") &&
           sameFile(procPath(pid, "root"), "/proc/self/root") &&
           posix::linkText(procPath(pid, "root")) == "/";
}

// The folders within `bundle` in which something is mounted; none when the
// mount table cannot be read.
std::optional<std::set<std::string>> foldersHoldingMounts(const std::string& bundle) {
    const auto mounts =
        bundle.empty() || bundle[0] != '/' ? std::nullopt : posix::ownMountPointsWithin(bundle);
    if (!mounts) {
        return std::nullopt;
    }
    std::set<std::string> folders;
    for (const auto& mount : *mounts) {
        folders.insert(posix::path::split(mount).first);
    }
    return folders;
}

} // namespace

// A listing holds each file's own inode number on these local file systems;
// not so on overlayfs (a file of a lower layer reports that layer's device,
// or an inode number that the listing does not hold, as its options have it),
// nor where the numbers are made up as files are looked at (FUSE, network and
// foreign file systems).
BundleFiles::Listings BundleFiles::listingsOf(int folder) {
    struct statfs info {};
    if (::fstatfs(folder, &info) != 0) {
        return {};
    }
    switch (info.f_type) {
    case EXT4_SUPER_MAGIC: // ext2 and ext3 too
    case XFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
        return {true, true};
    case BTRFS_SUPER_MAGIC:
        return {true, false};
    default:
        return {};
    }
}

BundleFiles::BundleFiles(const std::string& bundle) : m_path(bundle) {
    const posix::Descriptor folder(::open(bundle.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat info {};
    if (folder.valid() && ::fstat(folder.get(), &info) == 0) {
        m_device = info.st_dev;
        m_rootsAlone = !posix::untrustedByRoot(bundle).has_value();
        m_files.emplace_back(info.st_dev, info.st_ino);
        // The path as the kernel names the folder, which is how the mount table names it too.
        const std::string path = posix::linkText("/proc/self/fd/" + std::to_string(folder.get()));
        m_foldersHoldingMounts = foldersHoldingMounts(path);
        addFolder({folder.get(), path, info.st_dev, listingsOf(folder.get())}, kMaxDepth);
        std::sort(m_files.begin(), m_files.end());
    }
}

// A regular file is taken from the listing alone where the listing tells its
// identity: its inode number is the entry's, its device the folder's. A
// process's /proc/PID/exe is a link to the file the process runs, and stat()
// through it reports that file's inode number and its file system's device;
// on the file systems of listingsOf an entry holds the very number of
// the inode that its name leads to, and every file of a folder lies on the
// folder's device, unless something is mounted at the name: there the entry
// holds the covered file's number, so a folder holding a mount point is looked
// at entry by entry. A sub-folder is taken from the listing the same way where
// every folder lies on the file system's device; elsewhere (btrfs, whose
// subvolumes have devices of their own) it is looked at itself.
void BundleFiles::addFolder(const Folder& folder, int depthLeft) {
    const bool listed = folder.listings.giveInodes && m_foldersHoldingMounts &&
                        m_foldersHoldingMounts->count(folder.path) == 0;
    const std::size_t before = m_files.size();
    std::vector<std::pair<std::string, ino_t>> folders;
    std::vector<std::string> others; // entries that must be looked at
    const bool whole = posix::forEachEntryInFolder(folder.fd, [&](const dirent& entry) {
        if (listed && entry.d_type == DT_REG) {
            m_files.emplace_back(folder.device, entry.d_ino);
        } else if (listed && entry.d_type == DT_DIR) {
            folders.emplace_back(entry.d_name, entry.d_ino);
        } else if (!listed || entry.d_type == DT_UNKNOWN) {
            others.emplace_back(entry.d_name);
        }
    });
    if (!whole) { // a folder that cannot be read whole counts as empty
        m_files.resize(before);
        return;
    }
    for (const auto& [name, inode] : folders) {
        const auto listedInode =
            folder.listings.oneDevice ? std::optional<ino_t>(inode) : std::nullopt;
        if (!enterFolder(folder, name, depthLeft, listedInode)) {
            addEntry(folder, name, 0);
        }
    }
    for (const auto& name : others) {
        addEntry(folder, name, depthLeft);
    }
}

void BundleFiles::addEntry(const Folder& folder, const std::string& name, int depthLeft) {
    struct stat info {};
    if (::fstatat(folder.fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        (S_ISDIR(info.st_mode) && enterFolder(folder, name, depthLeft))) {
        return;
    }
    if (S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)) {
        m_files.emplace_back(info.st_dev, info.st_ino);
    }
}

bool BundleFiles::enterFolder(const Folder& folder, const std::string& name, int depthLeft,
                              std::optional<ino_t> listedInode) {
    if (depthLeft <= 0) {
        return false;
    }
    const posix::Descriptor inner(
        ::openat(folder.fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (!inner.valid()) {
        return false;
    }
    if (listedInode) {
        info.st_dev = folder.device;
        info.st_ino = *listedInode;
    } else if (::fstat(inner.get(), &info) != 0) {
        return false;
    }
    m_files.emplace_back(info.st_dev, info.st_ino);
    // One file system has one kind: only a new device can change the answer.
    const auto listings = info.st_dev == folder.device ? folder.listings : listingsOf(inner.get());
    addFolder({inner.get(), posix::path::join(folder.path, name), info.st_dev, listings},
              depthLeft - 1);
    return true;
}

bool BundleFiles::holds(const std::string& path, int* error) const {
    struct stat info {};
    *error = ::stat(path.c_str(), &info) == 0 ? 0 : errno;
    return *error == 0 && holds(info);
}

bool BundleFiles::holds(const struct stat& info) const {
    return std::binary_search(m_files.begin(), m_files.end(),
                              std::make_pair(info.st_dev, info.st_ino));
}

// The kernel names a deleted executable by the path it had, followed by this
// mark. The text alone proves nothing: anyone may name a file of theirs so,
// and a container has its own folders at the bundle's path. It counts only
// when the process shares this process's mount namespace and root, so the
// path is one of ours; when that path lies inside the bundle, which only root
// can change, so root put the file there; and when the file itself, as the
// kernel holds it, is root's, on the bundle's file system and linked nowhere
// any more. Another user can meet all of that only by running the package's
// own driver, and then the process is a driver.
bool BundleFiles::heldFormerly(int pid) const {
    static const std::string kDeleted = " (deleted)";
    const std::string executable = procPath(pid, "exe");
    struct stat info {};
    if (!m_rootsAlone || ::stat(executable.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_nlink != 0 || info.st_uid != 0 || info.st_dev != m_device) {
        return false;
    }
    const std::string text = posix::linkText(executable);
    if (text.size() <= kDeleted.size() ||
        text.compare(text.size() - kDeleted.size(), kDeleted.size(), kDeleted) != 0) {
        return false;
    }
    const std::string path = text.substr(0, text.size() - kDeleted.size());
    return posix::path::isWithin(path, m_path) && path != m_path && sharesOurFileSystemView(pid);
}

Verdict judge(int pid, bool named, const BundleFiles& bundle) {
    if (pid <= 0 || pid == ::getpid()) {
        return Verdict::NotDriver;
    }
    // The executable as the kernel holds it, whatever its path reads in the
    // process's own mount namespace.
    const std::string executable = procPath(pid, "exe");
    int error = 0;
    if (bundle.holds(executable, &error) || (error == 0 && bundle.heldFormerly(pid))) {
        return Verdict::Driver;
    }
    if (unreadable(pid, error)) {
        return Verdict::Unreadable;
    }
    const std::string script = named ? scriptArgument(pid) : std::string();
    if (script.empty()) {
        return Verdict::NotDriver;
    }
    // Resolved from the process's own root and working folder.
    const std::string seen = procPath(pid, script[0] == '/' ? "root" + script : "cwd/" + script);
    if (!bundle.holds(seen, &error)) {
        return unreadable(pid, error) ? Verdict::Unreadable : Verdict::NotDriver;
    }
    // A program that merely reads a file of the bundle (an editor, `tail -f`)
    // is no interpreter that the file asks for.
    const std::string interpreter = interpreterOf(seen);
    return !interpreter.empty() && interpreter[0] == '/' &&
                   sameFile(procPath(pid, "root" + interpreter), executable)
               ? Verdict::Driver
               : Verdict::NotDriver;
}

bool commandLineNames(int pid, const std::string& folder) {
    const auto arguments = commandArguments(pid);
    return std::any_of(arguments.begin(), arguments.end(), [&](const std::string& argument) {
        return !argument.empty() && argument[0] == '/' && posix::path::isWithin(argument, folder);
    });
}

} // namespace DriverIdentity
