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

// What a look at a process's file that failed with `error` tells: nothing of
// a process that has ended or a file that is not there (ENOENT, ESRCH), nor
// of a file that root may not look at (see unreadable), that this process
// may not look (Unreadable), and otherwise nothing sure.
Verdict failedLook(int pid, int error) {
    if (error == EACCES || error == EPERM) {
        return unreadable(pid, error) ? Verdict::Unreadable : Verdict::NotDriver;
    }
    return error == ENOENT || error == ESRCH ? Verdict::NotDriver : Verdict::Unknown;
}

// The arguments of the process's command line, its program's name first;
// none, with the errno value in `*error`, when it cannot be read.
std::optional<std::vector<std::string>> commandArguments(int pid, int* error) {
    const auto commandLine = posix::readRegularFile(procPath(pid, "cmdline"), kMaxCommandLine);
    *error = commandLine ? 0 : errno;
    if (!commandLine) {
        return std::nullopt;
    }
    std::vector<std::string> arguments;
    for (std::size_t start = 0; start < commandLine->size();) {
        const std::size_t end = std::min(commandLine->find('\0', start), commandLine->size());
        arguments.push_back(commandLine->substr(start, end - start));
        start = end + 1;
    }
    return arguments;
}

// The first argument after the program's name that is not an option, or empty.
std::string scriptArgument(const std::vector<std::string>& arguments) {
    const auto script = std::find_if(
        arguments.begin() + std::min<std::size_t>(arguments.size(), 1), arguments.end(),
        [](const std::string& argument) { return !argument.empty() && argument[0] != '-'; });
    return script == arguments.end() ? std::string() : *script;
}

// What the first line of the regular file at `path` says of its interpreter:
// the program its "#!" line names (empty when it names none), or, for a file
// without such a line, none; none too, with the errno value in `*error`,
// when the file cannot be read.
struct FirstLine {
    bool hasInterpreterLine = false;
    std::string interpreter;
};
std::optional<FirstLine> firstLineOf(const std::string& path, int* error) {
    const posix::Descriptor file(
        ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat info {};
    *error = 0;
    if (!file.valid() || ::fstat(file.get(), &info) != 0) {
        *error = errno;
        return std::nullopt;
    }
    if (!S_ISREG(info.st_mode)) {
        return FirstLine{true, {}}; // nothing runs it as a script
    }
    std::string line(kMaxInterpreterLine, '\0');
    const ssize_t length =
        posix::retryOnEintr([&] { return ::read(file.get(), line.data(), line.size()); });
    if (length < 0) {
        *error = errno;
        return std::nullopt;
    }
    line.resize(static_cast<std::size_t>(length));
    if (line.compare(0, 2, "#!") != 0) {
        return FirstLine{};
    }
    const std::size_t start = line.find_first_not_of(" \t", 2);
    const std::size_t end = line.find_first_of(" \t\n", start);
    return FirstLine{true,
                     start == std::string::npos ? std::string() : line.substr(start, end - start)};
}

// Whether `one` and `other` name the same file; none when either cannot be
// looked at for a reason other than its absence.
std::optional<bool> sameFile(const std::string& one, const std::string& other) {
    struct stat first {
    }, second{};
    if (::stat(one.c_str(), &first) != 0 || ::stat(other.c_str(), &second) != 0) {
        return errno == ENOENT ? std::optional<bool>(false) : std::nullopt;
    }
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// Whether the process sees the file system as this process does: the same
// mount namespace and the same root, so that the paths the kernel tells of
// its files are paths of ours. A container's process, or a chroot's, is not.
// None when that cannot be looked at.
std::optional<bool> sharesOurFileSystemView(int pid) {
    const auto sameMounts = sameFile(procPath(pid, "ns/mnt"), "/proc/self/ns/mnt");
    const auto sameRoot = sameFile(procPath(pid, "root"), "/proc/self/root");
    const std::string root = posix::linkText(procPath(pid, "root"));
    if (sameMounts == false || sameRoot == false || (!root.empty() && root != "/")) {
        return false;
    }
    return sameMounts && sameRoot && !root.empty() ? std::optional<bool>(true) : std::nullopt;
}

// Shells run a file without a "#!" line themselves when the kernel will not.
constexpr std::size_t kMaxShellsFile = 64 * 1024;

// Whether `executable`, the program of process `pid`, is one of the shells
// that /etc/shells lists, as the process resolves their paths; none when that
// cannot be told.
std::optional<bool> isListedShell(int pid, const std::string& executable) {
    const auto shells = posix::readRegularFile("/etc/shells", kMaxShellsFile);
    if (!shells) {
        return std::nullopt;
    }
    bool unsure = false;
    for (std::size_t start = 0; start < shells->size();) {
        const std::size_t end = std::min(shells->find('\n', start), shells->size());
        const std::string shell = shells->substr(start, end - start);
        start = end + 1;
        if (shell.empty() || shell[0] != '/') {
            continue;
        }
        const auto same = sameFile(procPath(pid, "root" + shell), executable);
        if (same == true) {
            return true;
        }
        unsure = unsure || !same;
    }
    return unsure ? std::nullopt : std::optional<bool>(false);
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
    if (!folder.valid() || ::fstat(folder.get(), &info) != 0) {
        // Nothing is there only when the system says so.
        m_known = errno == ENOENT || errno == ENOTDIR;
        if (m_known) {
            takePlaceOfAbsentFolder();
        }
        return;
    }
    m_device = info.st_dev;
    m_rootsAlone = !posix::untrustedByRoot(bundle).has_value();
    m_files.emplace_back(info.st_dev, info.st_ino);
    // The path as the kernel names the folder, which is how the mount table names it too.
    const std::string path = posix::linkText("/proc/self/fd/" + std::to_string(folder.get()));
    m_foldersHoldingMounts = foldersHoldingMounts(path);
    addFolder({folder.get(), path, info.st_dev, listingsOf(folder.get())}, kMaxDepth);
    std::sort(m_files.begin(), m_files.end());
}

// A driver that runs a file of a folder that has since been removed can only
// have started from a file that root put there, when the place is one that
// only root can change: on the file system of the deepest folder above it.
void BundleFiles::takePlaceOfAbsentFolder() {
    for (std::string place = posix::path::split(m_path).first;;
         place = posix::path::split(place).first) {
        struct stat info {};
        if (::lstat(place.c_str(), &info) == 0) {
            m_device = info.st_dev;
            m_rootsAlone = S_ISDIR(info.st_mode) && !posix::untrustedByRoot(place);
            return;
        }
        if (place == "/" || place.empty() || place[0] != '/' || errno != ENOENT) {
            return;
        }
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
    // A folder that cannot be read whole may hold any file: its own entries
    // that were read still count, and the rest is unknown.
    m_known = m_known && whole;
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
    if (::fstatat(folder.fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        // An entry removed since the listing is no file of it any more.
        m_known = m_known && errno == ENOENT;
        return;
    }
    if (S_ISDIR(info.st_mode) && enterFolder(folder, name, depthLeft)) {
        return;
    }
    if (S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)) {
        m_files.emplace_back(info.st_dev, info.st_ino);
    }
}

bool BundleFiles::enterFolder(const Folder& folder, const std::string& name, int depthLeft,
                              std::optional<ino_t> listedInode) {
    if (depthLeft <= 0) {
        m_known = false; // what lies deeper is not read
        return false;
    }
    const posix::Descriptor inner(
        ::openat(folder.fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (!inner.valid()) {
        // Gone, or no folder (a link or file put in its place): the caller
        // looks at the entry itself. Anything else leaves its files unread.
        m_known = m_known && (errno == ENOENT || errno == ENOTDIR || errno == ELOOP);
        return false;
    }
    if (listedInode) {
        info.st_dev = folder.device;
        info.st_ino = *listedInode;
    } else if (::fstat(inner.get(), &info) != 0) {
        m_known = false;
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
// own driver, and then the process is a driver. A bundle that is gone is
// judged by its place (takePlaceOfAbsentFolder): only root could have put
// a file of root's there.
Verdict BundleFiles::heldFormerly(int pid, const struct stat& program) const {
    static const std::string kDeleted = " (deleted)";
    if (!m_rootsAlone || !S_ISREG(program.st_mode) || program.st_nlink != 0 ||
        program.st_uid != 0 || program.st_dev != m_device) {
        return Verdict::NotDriver;
    }
    const std::string text = posix::linkText(procPath(pid, "exe"));
    if (text.empty()) {
        return failedLook(pid, errno);
    }
    if (text.size() <= kDeleted.size() ||
        text.compare(text.size() - kDeleted.size(), kDeleted.size(), kDeleted) != 0) {
        return Verdict::NotDriver;
    }
    const std::string path = text.substr(0, text.size() - kDeleted.size());
    if (!posix::path::isWithin(path, m_path) || path == m_path) {
        return Verdict::NotDriver;
    }
    const auto ours = sharesOurFileSystemView(pid);
    return !ours ? Verdict::Unknown : *ours ? Verdict::Driver : Verdict::NotDriver;
}

namespace {

// Whether process `pid`, which runs `executable` and which the configuration
// names, is an interpreter running the script `script` of the bundle.
Verdict judgeScript(int pid, const std::string& executable, const std::string& script,
                    const BundleFiles& bundle) {
    // Resolved from the process's own root and working folder.
    const std::string seen = procPath(pid, script[0] == '/' ? "root" + script : "cwd/" + script);
    int error = 0;
    if (!bundle.holds(seen, &error)) {
        return error == 0 ? Verdict::NotDriver : failedLook(pid, error);
    }
    const auto line = firstLineOf(seen, &error);
    if (!line) {
        return failedLook(pid, error);
    }
    if (!line->hasInterpreterLine) {
        // A shell runs such a file itself; anything else only reads it.
        const auto shell = isListedShell(pid, executable);
        return !shell ? Verdict::Unknown : *shell ? Verdict::Driver : Verdict::NotDriver;
    }
    // A program that merely reads a file of the bundle (an editor, `tail -f`)
    // is no interpreter that the file asks for.
    if (line->interpreter.empty() || line->interpreter[0] != '/') {
        return Verdict::NotDriver;
    }
    const auto same = sameFile(procPath(pid, "root" + line->interpreter), executable);
    return !same ? Verdict::Unknown : *same ? Verdict::Driver : Verdict::NotDriver;
}

} // namespace

Verdict judge(int pid, bool named, const BundleFiles& bundle) {
    if (pid <= 0 || pid == ::getpid()) {
        return Verdict::NotDriver;
    }
    // The executable as the kernel holds it, whatever its path reads in the
    // process's own mount namespace.
    const std::string executable = procPath(pid, "exe");
    struct stat program {};
    if (::stat(executable.c_str(), &program) != 0) {
        // No program to look at (a kernel thread, a process that has ended):
        // a named one may still be a script's interpreter. A failed look may be anything.
        const Verdict failed = failedLook(pid, errno);
        if (failed != Verdict::NotDriver || !named) {
            return failed;
        }
    } else if (bundle.holds(program)) {
        return Verdict::Driver;
    } else if (const Verdict former = bundle.heldFormerly(pid, program);
               former != Verdict::NotDriver || !named) {
        return former;
    }
    int error = 0;
    const auto arguments = commandArguments(pid, &error);
    if (!arguments) {
        return failedLook(pid, error);
    }
    const std::string script = scriptArgument(*arguments);
    return script.empty() ? Verdict::NotDriver : judgeScript(pid, executable, script, bundle);
}

std::optional<bool> commandLineNames(int pid, const std::string& folder) {
    int error = 0;
    const auto arguments = commandArguments(pid, &error);
    if (!arguments) {
        return error == ENOENT || error == ESRCH ? std::optional<bool>(false) : std::nullopt;
    }
    return std::any_of(arguments->begin(), arguments->end(), [&](const std::string& argument) {
        return !argument.empty() && argument[0] == '/' && posix::path::isWithin(argument, folder);
    });
}

} // namespace DriverIdentity
