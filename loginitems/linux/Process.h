#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace Process {

// Descriptors that become the child's standard input and output; -1 keeps this process's.
struct Streams {
    int in = -1;
    int out = -1;
};

// Starts argv[0] (an absolute path) with `argv`, without a shell, with SIGPIPE
// back at its default. The child's id, or -1.
pid_t spawn(const std::vector<std::string>& argv, Streams streams = {});

// Waits for the child to end; its exit status, or -1 when it did not exit normally.
int waitForExit(pid_t child);

// As waitForExit, but gives up after `limit`, leaving the child unreaped: none then.
std::optional<int> waitForExitWithin(pid_t child, std::chrono::milliseconds limit);

} // namespace Process
