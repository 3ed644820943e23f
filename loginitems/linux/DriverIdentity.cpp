#include "DriverIdentity.h"

#include "Descriptor.h"
#include "Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace DriverIdentity {
namespace {

// Deeper folders of a bundle are not read: each level holds a descriptor.
constexpr int kMaxDepth = 32;
// The system's own bound on a command line is far below this.
constexpr std::size_t kMaxCommandLine = 1 << 20;

std::string procPath(int pid, const std::string& name) {
    return "/proc/" + std::to_string(pid) + '/' + name;
}

// The first argument after the program's name that is not an option, or empty.
std::string scriptArgument(int pid) {
    const std::string commandLine =
        posix::readRegularFile(procPath(pid, "cmdline"), kMaxCommandLine).value_or("");
    std::size_t start = commandLine.find('\0');
    while (start != std::string::npos && start + 1 < commandLine.size()) {
        const std::size_t end = commandLine.find('\0', start + 1);
        const std::string argument = commandLine.substr(start + 1, end - start - 1);
        if (!argument.empty() && argument[0] != '-') {
            return argument;
        }
        start = end;
    }
    return {};
}

} // namespace

BundleFiles::BundleFiles(const std::string& bundle) {
    const posix::Descriptor folder(::open(bundle.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.valid()) {
        addFolder(folder.get(), kMaxDepth);
    }
}

void BundleFiles::addFolder(int folder, int depthLeft) {
    for (const auto& name : posix::namesInFolder(folder).value_or(std::vector<std::string>{})) {
        struct stat info {};
        if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        if (S_ISREG(info.st_mode)) {
            m_files.emplace(info.st_dev, info.st_ino);
        } else if (S_ISDIR(info.st_mode) && depthLeft > 0) {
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
    return *error == 0 && m_files.count({info.st_dev, info.st_ino}) > 0;
}

Verdict judge(int pid, bool named, const BundleFiles& bundle) {
    if (pid <= 0 || pid == ::getpid()) {
        return Verdict::NotDriver;
    }
    // The executable as the kernel holds it, whatever its path reads in the
    // process's own mount namespace.
    int error = 0;
    if (bundle.holds(procPath(pid, "exe"), &error)) {
        return Verdict::Driver;
    }
    if (error == EACCES || error == EPERM) {
        return Verdict::Unreadable;
    }
    const std::string script = named ? scriptArgument(pid) : std::string();
    if (script.empty()) {
        return Verdict::NotDriver;
    }
    // Resolved from the process's own root and working folder.
    const std::string seen = procPath(pid, script[0] == '/' ? "root" + script : "cwd/" + script);
    if (bundle.holds(seen, &error)) {
        return Verdict::Driver;
    }
    return error == EACCES || error == EPERM ? Verdict::Unreadable : Verdict::NotDriver;
}

} // namespace DriverIdentity
