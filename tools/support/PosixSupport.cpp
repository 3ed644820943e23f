/*
 * Wraps posix calls for callers that treat failure as an empty or invalid result.
 */
#include "tools/support/PosixSupport.h"

#include "posix/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

namespace support {

std::string readFile(const std::string& path) {
    // The largest possible limit means no limit, and value_or makes a failed read look like an
    // empty file.
    return posix::readRegularFile(path, std::string().max_size()).value_or("");
}

bool exists(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

void makeFolders(const std::string& path) {
    std::error_code ignored;
    std::filesystem::create_directories(path, ignored);
}

bool makeFolderOf(const std::string& path, mode_t mode, uid_t owner) {
    // mkdir fails on an existing name, so an existing folder is never altered. chmod restores bits
    // the umask took: 0777 under 022 would give 0755.
    return ::mkdir(path.c_str(), mode) == 0 && ::chmod(path.c_str(), mode) == 0 &&
           ::chown(path.c_str(), owner, 0) == 0;
}

std::string readAll(int fd) {
    std::string bytes;
    posix::appendAll(fd, bytes.max_size(), bytes);
    return bytes;
}

Pipe makePipe() {
    int fds[2] = {-1, -1};
    Pipe pipe;
    // Close-on-exec keeps the ends out of unrelated children, where a stray write end would hold
    // back the reader's end of file.
    if (::pipe2(fds, O_CLOEXEC) == 0) {
        pipe.read.reset(fds[0]);
        pipe.write.reset(fds[1]);
    }
    return pipe;
}

std::optional<posix::Ending> endIfOver(pid_t child) {
    // A zero limit makes the wait a poll.
    return posix::waitForEndWithin(child, std::chrono::milliseconds(0));
}

int shellStatus(const posix::Ending& ending) {
    // Exit status 3 stays 3; SIGKILL, 9, gives 137.
    return ending.exited() ? WEXITSTATUS(ending.status) : 128 + WTERMSIG(ending.status);
}

} // namespace support
