#include "TestSupport.h"

#include "Descriptor.h"
#include "PosixSupport.h"
#include "Spawn.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace testsupport {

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
    output.write.reset();
    result.output = support::readAll(output.read.get());
    if (child > 0) {
        result.status = posix::waitForExit(child);
    }
    return result;
}

namespace {

RunResult runInSandbox(const std::vector<std::string>& options, const std::string& stage,
                       const std::vector<std::string>& command, int timeoutSeconds) {
    std::vector<std::string> argv{
        "timeout",           "--kill-after=5", std::to_string(timeoutSeconds),
        TEST_SANDBOX_SCRIPT, "--bind",         TEST_BUILD_DIR};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.insert(argv.end(), {stage, "--"});
    argv.insert(argv.end(), command.begin(), command.end());
    return run(argv);
}

std::vector<std::string> userOption(const std::string& user) {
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

RunResult runSandboxedKeepingChanges(const std::string& stage, const std::string& changes,
                                     const std::vector<std::string>& command,
                                     const std::string& user, int timeoutSeconds) {
    auto options = userOption(user);
    options.insert(options.end(), {"--keep-changes", changes});
    return runInSandbox(options, stage, command, timeoutSeconds);
}

std::string programPath(const std::string& name) {
    return std::string(TEST_BUILD_DIR) + "/bin/" + name;
}

void stagePackage(const std::string& stage) {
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
