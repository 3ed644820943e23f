#pragma once

// What the tests of the built programs share about a stage: where the sandbox
// shows the package's paths, the driver's entries and its readiness, and
// reading the programs' "name=value" reports.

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

// Shell text that defines `waits_for_stop PID`, whether process PID (the
// stand-in driver) waits for the signals that stop it, and
// `count_waiting_for_stop`, how many processes do. A script that has drivers
// stopped right after starting them waits for this first: sh starts a program
// in the background with SIGINT ignored, and an interrupt that comes before
// the driver waits for it is lost.
inline const std::string kWaitsForStop = R"sh(
waits_for_stop() { grep -qx do_sigtimedwait "/proc/$1/wchan" 2>/dev/null; }
count_waiting_for_stop() { grep -lx do_sigtimedwait /proc/[0-9]*/wchan 2>/dev/null | wc -l; }
)sh";

// An autostart entry named `name` that starts `program` (quoted in Exec).
std::string desktopEntry(const std::string& name, const std::string& program);

// The "name=value" lines of a report; a later line wins.
std::map<std::string, std::string> parseLines(const std::string& text);

} // namespace testsupport
