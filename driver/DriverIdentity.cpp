#include "driver/DriverIdentity.h"

#include "posix/Descriptor.h"
#include "posix/Eintr.h"
#include "posix/Files.h"
#include "posix/Path.h"
#include "posix/RootTrust.h"

#include <fcntl.h>
#include <sys/stat.h>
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

bool unreadable(int error) {
    return error == EACCES || error == EPERM;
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

} // namespace

BundleFiles::BundleFiles(const std::string& bundle) : m_path(bundle) {
    const posix::Descriptor folder(::open(bundle.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat info {};
    if (folder.valid() && ::fstat(folder.get(), &info) == 0) {
        m_device = info.st_dev;
        m_rootsAlone = !posix::untrustedByRoot(bundle).has_value();
        m_files.emplace(info.st_dev, info.st_ino);
        addFolder(folder.get(), kMaxDepth);
    }
}

void BundleFiles::addFolder(int folder, int depthLeft) {
    for (const auto& name : posix::namesInFolder(folder).value_or(std::vector<std::string>{})) {
        struct stat info {};
        if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        if (S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)) {
            m_files.emplace(info.st_dev, info.st_ino);
        }
        if (S_ISDIR(info.st_mode) && depthLeft > 0) {
            const posix::Descriptor inner(
                ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (inner.valid()) {
                addFolder(inner.get(), depthLeft - 1);
            }
        }
    }
}

bool BundleFiles::holds(const std::string& path, int* error) const {
    struct stat info {};
    *error = ::stat(path.c_str(), &info) == 0 ? 0 : errno;
    return *error == 0 && holds(info);
}

bool BundleFiles::holds(const struct stat& info) const {
    return m_files.count({info.st_dev, info.st_ino}) > 0;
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
    if (unreadable(error)) {
        return Verdict::Unreadable;
    }
    const std::string script = named ? scriptArgument(pid) : std::string();
    if (script.empty()) {
        return Verdict::NotDriver;
    }
    // Resolved from the process's own root and working folder.
    const std::string seen = procPath(pid, script[0] == '/' ? "root" + script : "cwd/" + script);
    if (!bundle.holds(seen, &error)) {
        return unreadable(error) ? Verdict::Unreadable : Verdict::NotDriver;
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
