#pragma once

// What the tests of the built programs share about a stage: where the sandbox
// shows the package's paths, the driver's entries, and reading the programs'
// "name=value" reports.

#include <map>
#include <string>

namespace testsupport {

// Paths inside a stage folder, which the sandbox shows at their fixed places.
inline const std::string kStagedInstallFolder = "Applications/Zorvane Vyx Drivers";
inline const std::string kGlobalAutostart = "xdg-autostart";
inline const std::string kUserAutostart = "home/.config/autostart";
inline const std::string kPreferences = "home/Library/Preferences/com.Zorvane.Position.plist";
// The driver bundle as the programs see it.
inline const std::string kBundle = "/" + kStagedInstallFolder + "/Corvantile.app";

// An autostart entry named `name` that starts `program` (quoted in Exec).
std::string desktopEntry(const std::string& name, const std::string& program);

// The "name=value" lines of a report; a later line wins.
std::map<std::string, std::string> parseLines(const std::string& text);

} // namespace testsupport
