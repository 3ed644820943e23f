#include "Uninstall/RootSession.h"

#include "posix/Descriptor.h"
#include "posix/HomeFolder.h"
#include "posix/Path.h"
#include "posix/RootStart.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace RootSession {
namespace {

constexpr const char* kX11Sockets = "/tmp/.X11-unix/X";

// Why the file `path`, named by `what`, is not root's, or none. A path that
// is not there is root's when only root could make it: the nearest folder
// above it that is there is root's and written by no one else.
std::optional<std::string> notRoots(const std::string& what, const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
        return info.st_uid == 0 ? std::nullopt
                                : std::optional<std::string>(what + " " + path + " is user " +
                                                             std::to_string(info.st_uid) + "'s");
    }
    if (errno != ENOENT) {
        return what + " " + path + " cannot be looked at: " + std::strerror(errno);
    }
    std::string above = path;
    do {
        above = posix::path::split(above).first;
    } while (::stat(above.c_str(), &info) != 0 && errno == ENOENT && above != "/" && above != ".");
    if (::stat(above.c_str(), &info) != 0 || info.st_uid != 0 || (info.st_mode & 022) != 0) {
        return what + " " + path + " is not there, and " + above + " is not root's alone";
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

// Who listens at a Unix socket: nobody (nothing accepts there), someone
// (its user), or unknown (something there that does not say).
struct Listener {
    enum class Reach { Nobody, Someone, Unknown } reach = Reach::Nobody;
    uid_t user = 0;
};

// The listener at `address`, a path or, from a leading '\0', an abstract
// name. The connection never waits: a listener that accepts no one is unknown.
Listener listenerAt(const std::string& address) {
    sockaddr_un peer{};
    peer.sun_family = AF_UNIX;
    if (address.size() >= sizeof peer.sun_path) {
        return {Listener::Reach::Unknown};
    }
    std::memcpy(peer.sun_path, address.data(), address.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + address.size() +
                                               (address.front() == '\0' ? 0 : 1));
    const posix::Descriptor socket(
        ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!socket.valid()) {
        return {Listener::Reach::Unknown};
    }
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&peer), length) != 0) {
        const bool nobody =
            errno == ENOENT || errno == ECONNREFUSED || errno == ENOTSOCK || errno == ENOTDIR;
        return {nobody ? Listener::Reach::Nobody : Listener::Reach::Unknown};
    }
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(socket.get(), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) {
        return {Listener::Reach::Unknown};
    }
    return {Listener::Reach::Someone, credentials.uid};
}

// Why the display at these addresses (tried in order, as the toolkit tries
// them) is not root's, or none: a display that nobody serves shows nothing.
std::optional<std::string> servedByOther(const std::string& display,
                                         const std::vector<std::string>& addresses) {
    for (const auto& address : addresses) {
        const Listener listener = listenerAt(address);
        if (listener.reach == Listener::Reach::Unknown) {
            return "whose display " + display + " is cannot be told";
        }
        if (listener.reach == Listener::Reach::Someone) {
            return listener.user == 0 ? std::nullopt
                                      : std::optional<std::string>("the display " + display +
                                                                   " is served by user " +
                                                                   std::to_string(listener.user));
        }
    }
    return std::nullopt;
}

std::optional<std::string> displayNotRoots() {
    const std::string x11 = variable("DISPLAY");
    if (!x11.empty()) {
        const auto socket = x11Socket(x11);
        if (!socket) {
            return "DISPLAY " + x11 + " is no display socket of this machine";
        }
        if (auto why = servedByOther(x11, {'\0' + *socket, *socket})) {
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
    return servedByOther(wayland, {wayland.front() == '/' ? wayland : runtime + '/' + wayland});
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
