#include "DriverPackage.h"

#include "Descriptor.h"
#include "DriverPaths.h"
#include "Files.h"
#include "Spawn.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>

namespace {

// "want flag state", as "install ok installed"; far longer is no status.
constexpr std::size_t kMaxStatus = 256;
// The database is read in pieces of this size, whatever its size.
constexpr std::size_t kDatabasePiece = 64 * 1024;

// Whether the file `name` of the folder open as `folder` may hold the
// package's paragraph: it has the package's line, or it cannot be read.
bool mayMentionPackage(int folder, const std::string& name) {
    const std::string line = std::string("Package: ") + DriverPaths::kPackageName;
    std::string seen;
    bool found = false;
    const bool read =
        posix::readRegularFileInPiecesAt(folder, name, kDatabasePiece, [&](std::string_view piece) {
            // The end of the last piece, so that a line split between two is found.
            seen.append(piece);
            found = found || seen.find(line) != std::string::npos;
            seen.erase(0, seen.size() - std::min(seen.size(), line.size() - 1));
        });
    return found || !read;
}

// Whether dpkg's database may know the package at all: its paragraph in the
// status file or in a change not yet merged into it. dpkg-query reads no
// more, so a database without it needs no query (which costs a process and a
// parse of the whole database). A database that cannot be read may.
bool databaseMayKnowPackage() {
    const posix::Descriptor database(
        ::open(DriverPaths::kPackageDatabase, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!database.valid()) {
        return errno != ENOENT;
    }
    if (mayMentionPackage(database.get(), DriverPaths::kPackageStatusFile)) {
        return true;
    }
    const posix::Descriptor updates(::openat(database.get(), DriverPaths::kPackageStatusUpdates,
                                             O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!updates.valid()) {
        return errno != ENOENT;
    }
    const auto names = posix::namesInFolder(updates.get());
    return !names || std::any_of(names->begin(), names->end(), [&](const std::string& name) {
        return mayMentionPackage(updates.get(), name);
    });
}

// dpkg's status of the package, or none when dpkg knows no such package or
// could not be asked.
std::optional<std::string> packageStatus() {
    if (::access(DriverPaths::kPackageQueryTool, X_OK) != 0) {
        return std::nullopt;
    }
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        return std::nullopt;
    }
    posix::Descriptor reading(ends[0]);
    posix::Descriptor writing(ends[1]);
    const posix::Descriptor nothing(::open("/dev/null", O_RDWR | O_CLOEXEC));
    posix::SpawnOptions options;
    options.descriptors = {{nothing.get(), STDIN_FILENO},
                           {writing.get(), STDOUT_FILENO},
                           {nothing.get(), STDERR_FILENO}};
    const pid_t query =
        nothing.valid()
            ? posix::spawnPrivileged({DriverPaths::kPackageQueryTool, "--show",
                                      "--showformat=${Status}", DriverPaths::kPackageName},
                                     options)
            : -1;
    writing.reset();
    std::string status;
    const bool whole = query > 0 && posix::appendAll(reading.get(), kMaxStatus, status);
    // A query that says more than a status must not block on a full pipe.
    reading.reset();
    const bool known = query > 0 && posix::waitForExit(query) == 0;
    return whole && known ? std::optional<std::string>(status) : std::nullopt;
}

} // namespace

namespace DriverPackage {

bool ownsInstall() {
    const auto status = databaseMayKnowPackage() ? packageStatus() : std::nullopt;
    if (!status) {
        return false;
    }
    const auto end = status->find_last_not_of(" \n");
    if (end == std::string::npos) {
        return false;
    }
    const std::string trimmed = status->substr(0, end + 1);
    // The last word; the whole text when it has one word.
    const std::string state = trimmed.substr(trimmed.rfind(' ') + 1);
    return state != "not-installed" && state != "config-files";
}

} // namespace DriverPackage
