#pragma once

// Conveniences that the tests and the benchmarks share on top of posix:
// reading their own files and pipes whole, looking for names, making folders,
// pipes, and a child's end as a shell reports it. The programs never need these.

#include "posix/Descriptor.h"
#include "posix/Spawn.h"

#include <sys/types.h>

#include <optional>
#include <string>

namespace support {

// The bytes of the regular file at `path`, following links; empty when it
// cannot be read.
std::string readFile(const std::string& path);

// Whether anything, a dangling symbolic link too, has that name.
bool exists(const std::string& path);

// Makes the folder with every missing folder above it; what fails is left to
// the steps that need the folder.
void makeFolders(const std::string& path);

// Makes the folder `path` with exactly `mode`, whatever the umask, owned by
// `owner` and root's group; false when a step fails.
bool makeFolderOf(const std::string& path, mode_t mode, uid_t owner);

// Everything left to read from `fd` (a pipe, say) up to its end or an error.
std::string readAll(int fd);

// Both ends of a pipe (pipe2 with O_CLOEXEC); invalid ends when it fails.
struct Pipe {
    posix::Descriptor read;
    posix::Descriptor write;
};
Pipe makePipe();

// The child's end if it has come; none while it runs (or when there is no such child).
std::optional<posix::Ending> endIfOver(pid_t child);

// The exit status, or 128 plus the signal that ended the child, as a shell reports it.
int shellStatus(const posix::Ending& ending);

} // namespace support
