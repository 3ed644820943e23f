#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace Process {

// Starts argv[0] (an absolute path) with `argv`, without a shell; with a valid
// `stdoutFd` the child writes its standard output there. The child's id, or -1.
pid_t spawn(const std::vector<std::string>& argv, int stdoutFd = -1);

// Waits for the child to end; its exit status, or -1 when it did not exit normally.
int waitForExit(pid_t child);

// Runs argv to its end and returns its exit status (-1 when it could not run)
// together with what it wrote to standard output.
int run(const std::vector<std::string>& argv, std::string* output);

} // namespace Process
