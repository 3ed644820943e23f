#pragma once

// Whose desktop session a root run of Uninstall is in, and how root's run
// starts. After su or sudo in another user's session the variables that name
// the home, the settings, the X authority and the display are still that
// user's, and the toolkit would load what they lead to (the modules of a
// settings.ini, GTK_MODULES, the XSETTINGS of the user's display) into root's
// process: such a run does not start the toolkit and asks on the terminal.

#include <optional>
#include <string>

namespace RootSession {

// Why the session that this process's variables name is not root's own, in
// one line, or none when it is: SUDO_UID is not set (or 0), and the home
// folder, XDG_CONFIG_HOME, XAUTHORITY and XDG_RUNTIME_DIR, where set, and
// the socket of the display (DISPLAY's in /tmp/.X11-unix, WAYLAND_DISPLAY's)
// are root's. What cannot be looked at, and a display that is no local
// socket, are not root's.
std::optional<std::string> anotherUsersSession();

// Starts root's run clean (see posix/RootStart.h). The run keeps what it
// judges itself: the home folder, XDG_CONFIG_HOME and SUDO_UID; and, when
// the dialog shows in root's own session (`dialogInOwnSession`), the
// variables that name that session's display, buses and scale.
void start(bool dialogInOwnSession);

} // namespace RootSession
