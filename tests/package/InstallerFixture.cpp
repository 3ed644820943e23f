/*
 * Runs the self-extracting installer in the sandbox and reads back what it left behind. A test
 * first prepares the stage from outside with shell commands or an unpacked copy of the package,
 * then runs the installer, then asks the query methods. These read two folders: the stage for
 * /Applications and the autostart entries, and the recorded changes for what was written
 * elsewhere.
 */
#include "tests/package/InstallerFixture.h"

#include "tests/package/PackageLayout.h"

#include <sys/stat.h>

#include <algorithm>

namespace package {

void InstallerTest::SetUp() {
    ::chmod(stage.path().c_str(), 0755);
    testsupport::makeFolders(stage / testsupport::kGlobalAutostart);
    testsupport::makeFolders(stage / "Applications");
}

// The installer's path is the script's $0 and its options are "$@", so they need no quoting of
// their own. Its status is saved before the commands that follow it and returned after them. The
// set-up needs at least one command, as sh rejects empty braces; "true" serves for none.
testsupport::RunResult InstallerTest::runInstaller(const Invocation& invocation) {
    // A set-up that fails ends the run before the installer with a status of its own.
    const std::string script = "STAGE='" + stage.path() + "'\n{ " + invocation.beforehand +
                               "\n} || exit 125\n" + "\"$0\" \"$@\" 2>&1\nstatus=$?\n" +
                               invocation.afterwards + "\nexit $status\n";
    std::vector<std::string> command{"/bin/sh", "-c", script, testsupport::packageInstallerPath()};
    command.insert(command.end(), invocation.bundleOptions.begin(), invocation.bundleOptions.end());
    if (!invocation.args.empty()) {
        command.push_back("--");
        command.insert(command.end(), invocation.args.begin(), invocation.args.end());
    }
    return testsupport::runSandboxedKeepingChanges(stage.path(), changes.path(), command,
                                                   invocation.user);
}

testsupport::RunResult InstallerTest::runWithOptions(const std::vector<std::string>& args) {
    return runInstaller({args, "", "true", "true"});
}

// Unpacks the files without installing them. The first failing command ends the chain and gives
// false, as does an "unpacked" folder left from before.
bool InstallerTest::plantPackage(const std::string& root) const {
    return testsupport::run(
               {"sh", "-c",
                "mkdir \"$1/unpacked\" && \"$0\" --tar xf -C \"$1/unpacked\" && "
                "mkdir -p \"$1/$2/Applications\" && "
                "mv \"$1/unpacked/$3\" \"$1/$2/Applications/\" && rm -r \"$1/unpacked\" && "
                "find \"$1/$2/Applications/$3\" -type d -exec chmod 0755 {} +",
                testsupport::packageInstallerPath(), stage.path(), root, kFolderName})
               .status == 0;
}

bool InstallerTest::onStage(const std::string& commands) const {
    return testsupport::run({"sh", "-c", "cd \"$0\" && " + commands, stage.path()}).status == 0;
}

std::string InstallerTest::folder() const {
    return stage / ("Applications/" + kFolderName);
}

std::vector<std::string> InstallerTest::installed() const {
    return treeOf(stage / "Applications");
}

std::vector<std::string> InstallerTest::items() const {
    return testsupport::listFolder(stage / testsupport::kGlobalAutostart);
}

int InstallerTest::driverItems() const {
    int count = 0;
    for (const auto& name : items()) {
        const auto body =
            testsupport::readFile(stage / (testsupport::kGlobalAutostart + "/" + name));
        // The line ends on both sides demand a whole line, and a file adds at most 1.
        count += body.find("\nExec=\"" + kBundle + "/AppRun\"\n") != std::string::npos;
    }
    return count;
}

std::vector<std::string> InstallerTest::commandAndPages() const {
    std::vector<std::string> left;
    for (const auto& path : kCommandAndPages) {
        struct stat status {};
        // lstat and the type test leave out the overlay's mark for a deleted file, which is a
        // character device.
        if (::lstat((changes / path).c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
            left.push_back(path);
        }
    }
    return left;
}

std::vector<std::string> InstallerTest::unaccounted() const {
    auto left = unaccountedChanges(changes.path(), {stage.path(), TEST_BUILD_DIR});
    left.erase(std::remove_if(left.begin(), left.end(),
                              [](const std::string& entry) {
                                  // Dropped only as regular files; commandAndPages() reports those
                                  // instead.
                                  return entry[0] == 'f' &&
                                         std::count(kCommandAndPages.begin(),
                                                    kCommandAndPages.end(), entry.substr(2));
                              }),
               left.end());
    return left;
}

// Takes off one line end: "a\nb\n" gives "b".
std::string lastLine(std::string output) {
    if (!output.empty() && output.back() == '\n') {
        output.pop_back();
    }
    return output.substr(output.rfind('\n') + 1); // from the start when there is no line end
}

} // namespace package
