#include "tests/package/PackageLayout.h"

#include "tests/support/TestSupport.h"

#include <sys/stat.h>

#include <algorithm>
#include <sstream>

namespace package {
namespace {

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        result.push_back(line);
    }
    return result;
}

std::vector<std::string> languages() {
    std::vector<std::string> result;
    for (const auto& name : testsupport::listFolder(TEST_CATALOGUE_SOURCES)) {
        if (name.size() > 3 && name.compare(name.size() - 3, 3, ".po") == 0) {
            result.push_back(name.substr(0, name.size() - 3));
        }
    }
    return result;
}

// The folders that a mount at `path` needs, from the root down: "a", "a/b", ...
std::vector<std::string> pathsTo(const std::string& path) {
    std::vector<std::string> result;
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        result.push_back(
            path.substr(1, slash == std::string::npos ? std::string::npos : slash - 1));
        if (slash == std::string::npos) {
            return result;
        }
    }
}

} // namespace

void prepareStage(const std::string& stage) {
    ::chmod(stage.c_str(), 0755);
    for (const auto& folder :
         {testsupport::kGlobalAutostart, std::string("Applications"), std::string("notes")}) {
        testsupport::makeFolders(stage + '/' + folder);
    }
}

std::vector<std::string> expectedTree() {
    const std::string folder = "755 0:0 d ", program = "755 0:0 f ", data = "644 0:0 f ";
    const std::string top = kFolderName;
    std::vector<std::string> tree{
        folder + top,
        folder + top + "/Config",
        folder + top + "/Corvantile.app",
        program + top + "/Corvantile.app/AppRun",
        data + top + "/Corvantile.app/README-STAND-IN.txt",
        folder + top + "/LANG",
        program + top + "/Uninstall",
        program + top + "/install",
        program + top + "/loginitem-helper",
        data + top + "/uninstall-dialog.so",
        data + top + "/package-manifest.sha256",
    };
    for (const auto& language : languages()) {
        const std::string base = top + "/LANG/" + language;
        tree.insert(tree.end(), {folder + base, folder + base + "/LC_MESSAGES",
                                 data + base + "/LC_MESSAGES/VizodUzizor.mo"});
    }
    std::sort(tree.begin(), tree.end());
    return tree;
}

std::vector<std::string> treeOf(const std::string& folder) {
    auto tree =
        lines(testsupport::run({"find", folder, "-mindepth", "1", "-printf", "%m %U:%G %y %P\\n"})
                  .output);
    std::sort(tree.begin(), tree.end());
    return tree;
}

std::vector<std::string> withoutPrefix(const std::vector<std::string>& tree,
                                       const std::string& prefix) {
    std::vector<std::string> result;
    for (const auto& line : tree) {
        if (line.compare(0, prefix.size(), prefix) == 0) {
            result.push_back(line.substr(prefix.size()));
        }
    }
    return result;
}

std::vector<std::string> unaccountedChanges(const std::string& changes,
                                            const std::vector<std::string>& boundFolders) {
    // Folders only, never files or whiteouts (deletions):
    // - the mount points the sandbox makes when this machine lacks them, and
    //   the folders on the way to them;
    std::vector<std::string> accounted{"Applications", "etc", "etc/xdg", "etc/xdg/autostart"};
    for (const auto& bound : boundFolders) {
        const auto on = pathsTo(bound);
        accounted.insert(accounted.end(), on.begin(), on.end());
    }
    // - /run (or /var/cache), where the self-extracting installer run by root
    //   unpacks into a folder of its own and removes it when done, and /tmp,
    //   where it does so for anyone else.
    accounted.insert(accounted.end(), {"run", "var", "var/cache", "tmp"});
    // - mount(8)'s own record of what it mounted (/run/mount/utab), which a
    //   machine whose /run starts empty has only once something is mounted.
    accounted.insert(accounted.end(), {"run/mount"});
    // - the folders of the command, its manual pages and completions, which
    //   the packages put there and take away, and the local install's folders
    //   of desktop menu entries and icons, which stay, as the machine's own
    //   places, when the .run has made them.
    accounted.insert(accounted.end(),
                     {"usr", "usr/bin", "usr/share", "usr/share/man", "usr/share/man/man8",
                      "usr/share/bash-completion", "usr/share/bash-completion/completions",
                      "usr/local", "usr/local/share", "usr/local/share/applications",
                      "usr/local/share/icons", "usr/local/share/icons/hicolor",
                      "usr/local/share/icons/hicolor/scalable",
                      "usr/local/share/icons/hicolor/scalable/apps"});

    std::vector<std::string> left;
    for (const auto& entry : lines(
             testsupport::run({"find", changes, "-mindepth", "1", "-printf", "%y %P\\n"}).output)) {
        const std::string type = entry.substr(0, 1), path = entry.substr(2);
        if (type != "d" || std::find(accounted.begin(), accounted.end(), path) == accounted.end()) {
            left.push_back(entry);
        }
    }
    std::sort(left.begin(), left.end());
    return left;
}

} // namespace package
