#pragma once

// What the shipped package looks like once installed, and what a run of it
// may leave on the rest of the machine.

#include <string>
#include <vector>

namespace package {

inline const std::string kFolderName = "Zorvane Vyx Drivers";
inline const std::string kInstallFolder = "/Applications/" + kFolderName;
inline const std::string kBundle = kInstallFolder + "/Corvantile.app";
// The command on the PATH, its bash completions and manual pages, and the
// desktop menu's entry with its icon, which the self-extracting installer puts
// outside the install folder, relative to the root; sorted.
inline const std::vector<std::string> kCommandAndPages{
    "usr/bin/zorvane-vyx-drivers",
    "usr/local/share/applications/zorvane-vyx-drivers-uninstall.desktop",
    "usr/local/share/icons/hicolor/scalable/apps/zorvane-vyx-drivers-uninstall.svg",
    "usr/share/bash-completion/completions/Uninstall",
    "usr/share/bash-completion/completions/zorvane-vyx-drivers",
    "usr/share/man/man8/zorvane-vyx-drivers-install.8.gz",
    "usr/share/man/man8/zorvane-vyx-drivers-uninstall.8.gz",
    "usr/share/man/man8/zorvane-vyx-drivers.8.gz"};

// Makes `stage` ready for the sandbox and a run's notes: readable by every
// user, with the all-users autostart folder, Applications and notes/ in it.
void prepareStage(const std::string& stage);

// The install folder and everything in it, one "mode uid:gid type path" line
// each (type d or f, path starting with the folder's name), sorted.
std::vector<std::string> expectedTree();

// The same lines for whatever is below `folder` (the folder itself left out).
std::vector<std::string> treeOf(const std::string& folder);

// The lines of `tree` whose path starts with `prefix`, with the prefix taken off.
std::vector<std::string> withoutPrefix(const std::vector<std::string>& tree,
                                       const std::string& prefix);

// The entries of a sandbox's upper layer (copied into `changes`) that no
// reason accounts for, each as "type path"; `boundFolders` are the folders
// that the sandbox mounted (the stage and the build folder).
std::vector<std::string> unaccountedChanges(const std::string& changes,
                                            const std::vector<std::string>& boundFolders);

} // namespace package
