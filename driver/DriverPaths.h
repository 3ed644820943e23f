#pragma once

// Fixed names of the driver package. They are compiled in on purpose: nothing
// at run time (setting, argument or environment variable) may point the
// programs at another folder.

#include <string>
#include <vector>

namespace DriverPaths {

inline constexpr const char* kInstallFolder = "/Applications/Zorvane Vyx Drivers";
inline constexpr const char* kDriverBundle = "/Applications/Zorvane Vyx Drivers/Corvantile.app";
inline constexpr const char* kUserLoginItemName = "Zorvane Vyx";
inline constexpr const char* kConfigFile = "Config/config.xml";
inline constexpr const char* kCatalogFolder = "LANG";
inline constexpr const char* kCatalogName = "VizodUzizor";
inline constexpr const char* kPreferencesFile = "~/Library/Preferences/com.Zorvane.Position.plist";
inline constexpr const char* kLoginItemRight = "system.global-login-items.";
inline constexpr const char* kRemovalTool = "/bin/rm";
// A file that the self-extracting installer puts outside the install folder
// (the Debian package's are dpkg's, its menu entry below /usr/share).
struct OutsideFile {
    enum class Kind { Command, ManualPage, Completion, MenuEntry, Icon };
    Kind kind;
    const char* path;
};
// The command on the PATH, its manual pages and bash completions, and the
// desktop menu's entry with its icon.
inline const std::vector<OutsideFile> kFilesOutsideTheFolder{
    {OutsideFile::Kind::Command, "/usr/bin/zorvane-vyx-drivers"},
    {OutsideFile::Kind::ManualPage, "/usr/share/man/man8/zorvane-vyx-drivers.8.gz"},
    {OutsideFile::Kind::ManualPage, "/usr/share/man/man8/zorvane-vyx-drivers-install.8.gz"},
    {OutsideFile::Kind::ManualPage, "/usr/share/man/man8/zorvane-vyx-drivers-uninstall.8.gz"},
    {OutsideFile::Kind::Completion, "/usr/share/bash-completion/completions/zorvane-vyx-drivers"},
    {OutsideFile::Kind::Completion, "/usr/share/bash-completion/completions/Uninstall"},
    {OutsideFile::Kind::MenuEntry,
     "/usr/local/share/applications/zorvane-vyx-drivers-uninstall.desktop"},
    {OutsideFile::Kind::Icon,
     "/usr/local/share/icons/hicolor/scalable/apps/zorvane-vyx-drivers-uninstall.svg"}};

// The removal tool's arguments that remove an install that dpkg does not own:
// the install folder and the files put outside it.
inline std::vector<std::string> removalArguments() {
    std::vector<std::string> arguments{"-rf", "--one-file-system", kInstallFolder};
    for (const auto& file : kFilesOutsideTheFolder) {
        arguments.emplace_back(file.path);
    }
    return arguments;
}
// The Debian package of the install, and the package manager that removes it.
inline constexpr const char* kPackageName = "zorvane-vyx-drivers";
inline constexpr const char* kPackageTool = "/usr/bin/dpkg";
inline constexpr const char* kPackageQueryTool = "/usr/bin/dpkg-query";
// A file that the Debian package alone installs (never the self-extracting
// installer): without it the install cannot be dpkg's, and dpkg is not asked.
inline constexpr const char* kPackageMark = "/usr/lib/zorvane-vyx-drivers/installed-by-dpkg";

// The package manager's removal of the package with all that dpkg knows of
// it; root runs it itself, anyone else asks the login-item helper for it.
inline std::vector<std::string> packagePurgeCommand() {
    return {kPackageTool, "--purge", kPackageName};
}

} // namespace DriverPaths
