#include "tests/support/TestSupport.h"

#include "posix/Descriptor.h"
#include "posix/Spawn.h"
#include "tools/support/PosixSupport.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testsupport {

// The path needs a slash, as everything before the last one is taken as the folder to make. The
// mode is set after writing, so the umask does not affect it.
void writeFile(const std::string& path, const std::string& content, unsigned mode) {
    makeFolders(path.substr(0, path.rfind('/')));
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
    ::chmod(path.c_str(), mode);
}

RunResult run(const std::vector<std::string>& command) {
    RunResult result;
    support::Pipe output = support::makePipe();
    if (!output.write.valid()) {
        return result;
    }
    posix::SpawnOptions options;
    options.descriptors = {{output.write.get(), STDOUT_FILENO}};
    options.searchPath = true;
    const pid_t child = posix::spawn(command, options);
    // The parent's copy of the write end must go before reading, or the read would never see the
    // end of the pipe.
    output.write.reset();
    // Reading comes before waiting: a child that fills the pipe would otherwise block while the
    // parent waits for it to exit.
    result.output = support::readAll(output.read.get());
    if (child > 0) {
        result.status = posix::waitForExit(child);
    }
    return result;
}

namespace {

RunResult runInSandbox(const std::vector<std::string>& options, const std::string& stage,
                       const std::vector<std::string>& command, int timeoutSeconds) {
    // timeout is outermost so that it covers the sandbox script too. With 60 seconds it sends
    // SIGTERM at 60 and SIGKILL at 65 if the command is still there.
    std::vector<std::string> argv{
        "timeout",           "--kill-after=5", std::to_string(timeoutSeconds),
        TEST_SANDBOX_SCRIPT, "--bind",         TEST_BUILD_DIR};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.insert(argv.end(), {stage, "--"});
    argv.insert(argv.end(), command.begin(), command.end());
    return run(argv);
}

std::vector<std::string> userOption(const std::string& user) {
    // No user means no words at all; an empty argument would be taken as a value.
    if (user.empty()) {
        return {};
    }
    return {"--user", user};
}

} // namespace

RunResult runSandboxed(const std::string& stage, const std::vector<std::string>& command,
                       const std::string& user, int timeoutSeconds) {
    return runInSandbox(userOption(user), stage, command, timeoutSeconds);
}

RunResult runSandboxedWithLocales(const std::string& stage, const std::string& locales,
                                  const std::vector<std::string>& command, const std::string& user,
                                  int timeoutSeconds) {
    auto options = userOption(user);
    options.insert(options.end(), {"--locales", locales});
    return runInSandbox(options, stage, command, timeoutSeconds);
}

RunResult runSandboxedKeepingChanges(const std::string& stage, const std::string& changes,
                                     const std::vector<std::string>& command,
                                     const std::string& user, int timeoutSeconds) {
    auto options = userOption(user);
    options.insert(options.end(), {"--keep-changes", changes});
    return runInSandbox(options, stage, command, timeoutSeconds);
}

pid_t startSandboxed(const std::string& stage, const std::vector<std::string>& command) {
    std::vector<std::string> argv{TEST_SANDBOX_SCRIPT, "--bind", TEST_BUILD_DIR, stage, "--"};
    argv.insert(argv.end(), command.begin(), command.end());
    posix::SpawnOptions options;
    // The group takes the child's id, which lets stopSandboxed signal the whole group through the
    // negated pid.
    options.ownProcessGroup = true;
    return posix::spawn(argv, options);
}

void stopSandboxed(pid_t sandbox) {
    // A failed start gives -1, which negated would address process 1, and 0 would address the
    // caller's own group.
    if (sandbox > 0) {
        // The sandbox's first process ends with its leader, and everything
        // inside with it.
        ::kill(-sandbox, SIGKILL);
        posix::waitForExit(sandbox);
    }
}

// A breadth-first walk in which found is both queue and result. It goes by index because push_back
// may move the elements. The ancestor only seeds the queue and is erased at the end.
std::vector<pid_t> descendants(pid_t ancestor) {
    std::vector<pid_t> found{ancestor};
    for (std::size_t next = 0; next < found.size(); ++next) {
        const std::string id = std::to_string(found[next]);
        std::istringstream children(readFile("/proc/" + id + "/task/" + id + "/children"));
        for (pid_t child = 0; children >> child;) {
            found.push_back(child);
        }
    }
    found.erase(found.begin());
    return found;
}

std::string programOf(pid_t pid) {
    char path[4096];
    const auto link = "/proc/" + std::to_string(pid) + "/exe";
    const ssize_t length = ::readlink(link.c_str(), path, sizeof path);
    // readlink adds no terminating zero, so the string is built from the returned length.
    return length > 0 ? std::string(path, static_cast<std::size_t>(length)) : std::string();
}

pid_t sandboxPid(pid_t pid) {
    std::istringstream status(readFile("/proc/" + std::to_string(pid) + "/status"));
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("NSpid:", 0) == 0) {
            // NSpid lists the ids from the outer namespace to the innermost, so the last is the
            // process's own view: "NSpid: 4242 7" gives 7.
            return std::atoi(line.substr(line.find_last_of(" \t") + 1).c_str());
        }
    }
    return -1;
}

// Searches all of /proc, since an id inside a sandbox may also occur in another one; the program
// path tells them apart.
pid_t processInSandbox(pid_t inSandbox, const std::string& program) {
    for (const auto& name : listFolder("/proc")) {
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        const pid_t process = std::stoi(name);
        // Seen from outside, the path may carry the sandbox's root in front.
        const std::string seen = programOf(process);
        // Compares only the end of the path, so "/newroot/bin/x" matches "/bin/x". The size check
        // keeps the subtraction from wrapping.
        const bool same = seen.size() >= program.size() &&
                          seen.compare(seen.size() - program.size(), program.size(), program) == 0;
        if (sandboxPid(process) == inSandbox && same) {
            return process;
        }
    }
    return -1;
}

std::string programPath(const std::string& name) {
    return std::string(TEST_BUILD_DIR) + "/bin/" + name;
}

void stagePackage(const std::string& stage) {
    // DESTDIR is put in front of the absolute prefix, so the files land in the stage while the
    // install still uses the final path.
    const auto result = run({"env", "DESTDIR=" + stage, TEST_CMAKE, "--install", TEST_BUILD_DIR,
                             "--prefix", "/Applications/Zorvane Vyx Drivers"});
    if (result.status != 0) {
        throw std::runtime_error("cannot stage the package: " + result.output);
    }
}

std::string stageState(const std::string& stage) {
    return run({"sh", "-c",
                "cd '" + stage +
                    "' && find Applications xdg-autostart home/Library home/.config/autostart "
                    "! -name config.xml -printf '%p %y %s %m\\n' | sort"})
        .output;
}

std::string compileLocales(const std::string& folder,
                           const std::vector<std::pair<std::string, std::string>>& locales) {
    makeFolders(folder);
    // Tests that run at once compile into the same folder: one at a time,
    // and the others then find what the first one compiled.
    const posix::Descriptor lock(
        ::open((folder + "/.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
    if (!lock.valid() || ::flock(lock.get(), LOCK_EX) != 0) {
        throw std::runtime_error("cannot lock " + folder);
    }
    for (const auto& [input, locale] : locales) {
        const std::string name = locale + ".UTF-8";
        if (exists(folder + "/" + name)) {
            continue;
        }
        const std::string building = folder + "/" + name + ".new";
        run({"rm", "-rf", building});
        run({"localedef", "--no-archive", "-c", "-i", input, "-f", "UTF-8", building});
        std::rename(building.c_str(), (folder + "/" + name).c_str());
    }
    return folder;
}

std::string packageInstallerPath() {
    return TEST_PACKAGE_RUN;
}

} // namespace testsupport
