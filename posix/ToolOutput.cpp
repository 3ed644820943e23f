/*
 * Runs a tool with privileges and returns its standard output, but only if that was read whole and
 * the tool exited with 0.
 */
#include "posix/ToolOutput.h"

#include "posix/Descriptor.h"
#include "posix/Files.h"
#include "posix/Spawn.h"

#include <fcntl.h>
#include <unistd.h>

namespace posix {

std::optional<std::string> privilegedAnswer(const std::vector<std::string>& argv,
                                            std::size_t maxBytes) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        return std::nullopt;
    }
    Descriptor reading(ends[0]);
    Descriptor writing(ends[1]);
    const Descriptor nothing(::open("/dev/null", O_RDWR | O_CLOEXEC));
    SpawnOptions options;
    options.descriptors = {{nothing.get(), STDIN_FILENO},
                           {writing.get(), STDOUT_FILENO},
                           {nothing.get(), STDERR_FILENO}};
    const pid_t tool = nothing.valid() ? spawnPrivileged(argv, options) : -1;
    // A pipe reports its end only when no write end is open, so this process's own must go before
    // the reading starts.
    writing.reset();
    std::string said;
    const bool whole = tool > 0 && appendAll(reading.get(), maxBytes, said);
    // A tool that says more must not block on a full pipe.
    reading.reset();
    // Waits even when the reading failed, so that a started tool is reaped in either case.
    const bool answered = tool > 0 && waitForExit(tool) == 0;
    return whole && answered ? std::optional<std::string>(said) : std::nullopt;
}

} // namespace posix
