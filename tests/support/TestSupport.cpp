#include "TestSupport.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace testsupport {
namespace {

int removeOne(const char* path, const struct stat*, int, FTW*) {
    return std::remove(path);
}

} // namespace

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/zv-test.XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    m_path = pattern;
}

TempDir::~TempDir() {
    ::nftw(m_path.c_str(), removeOne, 16, FTW_DEPTH | FTW_PHYS);
}

void makeFolders(const std::string& path) {
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        ::mkdir(path.substr(0, slash).c_str(), 0755);
    }
    ::mkdir(path.c_str(), 0755);
}

void writeFile(const std::string& path, const std::string& content, unsigned mode) {
    makeFolders(path.substr(0, path.rfind('/')));
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
    ::chmod(path.c_str(), mode);
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

std::vector<std::string> listFolder(const std::string& path) {
    std::vector<std::string> names;
    if (DIR* folder = ::opendir(path.c_str())) {
        while (const dirent* entry = ::readdir(folder)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        ::closedir(folder);
    }
    std::sort(names.begin(), names.end());
    return names;
}

RunResult run(const std::vector<std::string>& command) {
    std::vector<char*> argv;
    for (const auto& argument : command) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    int fds[2];
    RunResult result;
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    pid_t child = -1;
    const int error = ::posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(fds[0], buffer, sizeof buffer)) > 0) {
        result.output.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fds[0]);
    int status = 0;
    if (error == 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status)) {
        result.status = WEXITSTATUS(status);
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

std::string packageInstallerPath() {
    return TEST_PACKAGE_RUN;
}

} // namespace testsupport
