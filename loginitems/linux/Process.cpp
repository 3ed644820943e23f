/*
 * Starts child programs with posix_spawn and collects their exit status, with or without a time
 * limit. A child stays unreaped until one of the waits gets its status, so after a timeout the
 * caller can wait for it again. Both waits end in exitStatus, where a child killed by a signal and
 * a failed waitpid both read as -1.
 */
#include "Process.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

extern char** environ;

namespace Process {

pid_t spawn(const std::vector<std::string>& argv, Streams streams) {
    std::vector<char*> arguments;
    for (const auto& argument : argv) {
        // posix_spawn takes char* but does not write to the strings, which stay owned by argv.
        arguments.push_back(const_cast<char*>(argument.c_str()));
    }
    arguments.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (streams.in >= 0) {
        posix_spawn_file_actions_adddup2(&actions, streams.in, STDIN_FILENO);
    }
    if (streams.out >= 0) {
        posix_spawn_file_actions_adddup2(&actions, streams.out, STDOUT_FILENO);
    }
    // The login-item helper ignores SIGPIPE; an ignored signal would stay ignored across exec.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &pipeSignal);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t child = -1;
    const int error =
        posix_spawn(&child, arguments[0], &actions, &attributes, arguments.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? child : -1;
}

namespace {

int exitStatus(pid_t child, pid_t result, int status) {
    return result == child && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

int waitForExit(pid_t child) {
    int status = 0;
    pid_t result;
    while ((result = ::waitpid(child, &status, 0)) < 0 && errno == EINTR) {
    }
    return exitStatus(child, result, status);
}

std::optional<int> waitForExitWithin(pid_t child, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        int status = 0;
        const pid_t result = ::waitpid(child, &status, WNOHANG);
        // Zero means the child is still running; an interrupted call is tried again within the
        // same limit.
        if (result != 0 && !(result < 0 && errno == EINTR)) {
            return exitStatus(child, result, status);
        }
        // Checked after the poll, so a limit of zero still looks once.
        if (std::chrono::steady_clock::now() >= end) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(pause);
        // The pauses run 1, 2, 4, 8, 16, 32, then 50 ms, so a short-lived child is noticed
        // quickly.
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
}

} // namespace Process
