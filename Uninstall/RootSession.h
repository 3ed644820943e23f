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
// one line, or none when it is: SUDO_UID is not set (or 0), the home folder,
// XDG_CONFIG_HOME, XAUTHORITY and XDG_RUNTIME_DIR, where set, are root's (or
// are not there, and only root could make them), and the display (DISPLAY's
// abstract socket or the one in /tmp/.X11-unix, as the toolkit tries them;
// WAYLAND_DISPLAY's) is served by a process of root's, as the socket's peer
// credentials tell. A file that cannot be looked at, a display that is no
// socket of this machine and a listener that does not answer are not root's;
// a display that nobody serves shows nothing.
std::optional<std::string> anotherUsersSession();

// Starts root's run clean (see posix/RootStart.h). The run keeps what it
// judges itself: the home folder, XDG_CONFIG_HOME and SUDO_UID; and, when
// the dialog shows in root's own session (`dialogInOwnSession`), the
// variables that name that session's display, buses and scale.
void start(bool dialogInOwnSession);

} // namespace RootSession
