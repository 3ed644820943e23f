#include "Uninstall/RootSession.h"

#include "posix/HomeFolder.h"
#include "posix/RootStart.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace RootSession {
namespace {

constexpr const char* kX11Sockets = "/tmp/.X11-unix/X";

// Why the file `path`, named by `what`, is not root's, or none.
std::optional<std::string> notRoots(const std::string& what, const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return what + " " + path + " cannot be looked at: " + std::strerror(errno);
    }
    if (info.st_uid != 0) {
        return what + " " + path + " is user " + std::to_string(info.st_uid) + "'s";
    }
    return std::nullopt;
}

std::string variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// The socket of an X display of this machine ("unix:1", ":0.0"), or none.
std::optional<std::string> x11Socket(const std::string& display) {
    const auto colon = display.rfind(':');
    if (colon == std::string::npos || (colon != 0 && display.compare(0, colon, "unix") != 0)) {
        return std::nullopt;
    }
    const std::string number = display.substr(colon + 1, display.find('.', colon) - colon - 1);
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    return kX11Sockets + number;
}

std::optional<std::string> displayNotRoots() {
    const std::string x11 = variable("DISPLAY");
    if (!x11.empty()) {
        const auto socket = x11Socket(x11);
        if (!socket) {
            return "DISPLAY " + x11 + " is no display socket of this machine";
        }
        if (auto why = notRoots("the socket of DISPLAY", *socket)) {
            return why;
        }
    }
    const std::string wayland = variable("WAYLAND_DISPLAY");
    if (wayland.empty()) {
        return std::nullopt;
    }
    const std::string runtime = variable("XDG_RUNTIME_DIR");
    if (wayland.front() != '/' && runtime.empty()) {
        return "WAYLAND_DISPLAY " + wayland + " names a socket, but XDG_RUNTIME_DIR no folder";
    }
    return notRoots("the socket of WAYLAND_DISPLAY",
                    wayland.front() == '/' ? wayland : runtime + '/' + wayland);
}

} // namespace

std::optional<std::string> anotherUsersSession() {
    // Root's own sudo (SUDO_UID 0) leaves the session root's.
    if (const std::string caller = variable("SUDO_UID"); !caller.empty() && caller != "0") {
        return "SUDO_UID is set: sudo was called by user " + caller;
    }
    if (auto why = notRoots("the home folder", posix::homeFolder())) {
        return why;
    }
    for (const char* name : {"XDG_CONFIG_HOME", "XAUTHORITY", "XDG_RUNTIME_DIR"}) {
        const std::string path = variable(name);
        if (!path.empty()) {
            if (auto why = notRoots(name, path)) {
                return why;
            }
        }
    }
    return displayNotRoots();
}

void start(bool dialogInOwnSession) {
    posix::RootStartOptions options;
    options.kept = {"HOME", "XDG_CONFIG_HOME", "SUDO_UID"};
    if (dialogInOwnSession) {
        options.kept.insert(options.kept.end(),
                            {"DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "XDG_RUNTIME_DIR",
                             "DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS", "GDK_SCALE",
                             "GDK_DPI_SCALE"});
    }
    posix::startAsRoot(options);
}

} // namespace RootSession
