/*
 * Starts private display servers, an accessibility bus and programs for GUI tests, and inspects
 * and drives windows on them from outside. A Desktop brings up the bus first and then the server
 * of its kind, each as a Process that leads its own group and ends with its object; the addresses
 * gathered on the way are what environment() hands to programs. Objects are read and pressed over
 * the bus, while keys, pointer and window properties go through X or sway's tools. A start that
 * fails throws; later queries mostly answer with an empty result instead.
 */
#include "tests/gui/GuiSession.h"

#include "posix/Descriptor.h"
#include "posix/Spawn.h"
#include "tests/support/TestSupport.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace gui {
namespace {

using namespace std::chrono_literals;

// Reads one line that a starting server writes to `fd` when it is ready.
std::string readReadyLine(int fd, std::chrono::milliseconds timeout) {
    std::string line;
    // The deadline covers the whole line, however many reads it takes: each poll gets only the
    // time that is left.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (line.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd ready{fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
            break;
        }
        char buffer[256];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        line.append(buffer, static_cast<std::size_t>(got));
    }
    // Only a complete line counts: "12" with its line feed gives "12", while "12" cut off by a
    // timeout or an end of file gives an empty string, which the callers take for a failed start.
    const auto end = line.find('\n');
    return end == std::string::npos ? std::string() : line.substr(0, end);
}

// Undoes the escapes that gui-accessible-tree writes in names. A backslash before any other
// character stands for that character, and one at the very end is kept.
std::string unescape(const std::string& text) {
    std::string result;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            const char next = text[++i];
            result += next == 'n' ? '\n' : next == 't' ? '\t' : next;
        } else {
            result += text[i];
        }
    }
    return result;
}

// Nothing follows a final separator, so "a;b;" has two parts and an empty text has none, but empty
// parts in between are kept. readTree needs those to find later fields in their places, and
// window() needs no output to mean no windows.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator)) {
        parts.push_back(part);
    }
    return parts;
}

Rect rectOf(const std::string& text) {
    Rect box;
    std::sscanf(text.c_str(), "%d,%d,%d,%d", &box.x, &box.y, &box.width, &box.height);
    return box;
}

} // namespace

// The first match in tree order wins, and objects that are not showing are passed over. Without a
// name the role alone decides.
std::optional<Accessible> find(const Tree& tree, const std::string& role,
                               const std::optional<std::string>& name) {
    for (const auto& object : tree) {
        if (object.showing && object.role == role && (!name || object.name == *name)) {
            return object;
        }
    }
    return std::nullopt;
}

// The condition is asked before the clock is looked at, so one that already holds succeeds even
// with a timeout of zero. A slow condition can overrun the timeout, because the deadline is
// checked only between calls.
bool waitUntil(const std::function<bool()>& ready, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!ready()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

// The program gets no input, and both its outputs are appended to the log. A passFd that is not
// negative becomes its descriptor 3, where Xvfb and dbus-daemon are told to report that they are
// ready; closing the original remains the caller's task.
Process::Process(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                 const std::string& logPath, int passFd) {
    const posix::Descriptor nothing(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    const posix::Descriptor log(
        ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
    posix::SpawnOptions options;
    options.descriptors = {
        {nothing.get(), STDIN_FILENO}, {log.get(), STDOUT_FILENO}, {log.get(), STDERR_FILENO}};
    if (passFd >= 0) {
        options.descriptors.emplace_back(passFd, 3);
    }
    options.environment = environment;
    options.searchPath = true;
    options.ownProcessGroup = true;
    // A log that cannot be opened ends in the same exception as a failed start. Throwing also
    // keeps the destructor from running with m_pid at -1, where -m_pid would be 1, the init
    // process.
    m_pid = nothing.valid() && log.valid() ? posix::spawn(argv, options) : -1;
    if (m_pid < 0) {
        throw std::runtime_error("cannot start " + argv[0]);
    }
}

Process::~Process() {
    // The whole group: a program's children (the driver) go with it.
    ::kill(-m_pid, SIGTERM);
    // The leader has three seconds to end by itself, then is killed and given three more to be
    // reaped. The last signal goes out even when it ended in time, for children in the group that
    // outlived SIGTERM.
    if (!waitForExit(3s)) {
        ::kill(-m_pid, SIGKILL);
        waitForExit(3s);
    }
    ::kill(-m_pid, SIGKILL);
}

// The first call that sees the end keeps the status, and later calls return it without asking
// about the process id again, which may belong to another process by then. A timeout leaves the
// result empty.
std::optional<int> Process::waitForExit(std::chrono::milliseconds timeout) {
    if (m_reaped) {
        return m_status;
    }
    waitUntil(
        [&] {
            const auto ending = support::endIfOver(m_pid);
            if (!ending) {
                return false;
            }
            m_reaped = true;
            m_status = support::shellStatus(*ending);
            return true;
        },
        timeout);
    return m_status;
}

const char* desktopName(DesktopKind kind) {
    // With no default case a compiler can point out a new kind that has no name here; the return
    // at the end serves values outside the enumeration.
    switch (kind) {
    case DesktopKind::Xvfb:
        return "Xvfb";
    case DesktopKind::Metacity:
        return "Metacity";
    case DesktopKind::Sway:
        return "Sway";
    case DesktopKind::SeatlessWeston:
        return "SeatlessWeston";
    }
    return "";
}

Desktop::Desktop(DesktopKind kind, const std::string& logPrefix, int width, int height)
    : m_kind(kind), m_width(width), m_height(height) {
    // When a later start throws, the members started so far, such as this bus, are ended by their
    // own destructors, although ~Desktop does not run.
    startAccessibilityBus(logPrefix);
    switch (kind) {
    case DesktopKind::Xvfb:
        startX(logPrefix);
        break;
    case DesktopKind::Metacity:
        startX(logPrefix);
        startWindowManager(logPrefix);
        break;
    case DesktopKind::Sway:
        startSway(logPrefix);
        break;
    case DesktopKind::SeatlessWeston:
        startWeston(logPrefix);
        break;
    }
}

Desktop::~Desktop() = default;

std::string Desktop::size() const {
    return std::to_string(m_width) + "x" + std::to_string(m_height);
}

// Xvfb picks a free display number itself and reports it on descriptor 3, so tests running side by
// side do not compete for one. A report of "99" makes m_display ":99".
void Desktop::startX(const std::string& logPrefix) {
    support::Pipe serverReady = support::makePipe();
    if (!serverReady.read.valid()) {
        throw std::runtime_error("pipe");
    }
    // Without -noreset the server starts afresh whenever its last client has
    // gone, as a poll of xprop's does before the window manager is there, and
    // a client that comes meanwhile finds no display.
    m_server.emplace(std::vector<std::string>{"Xvfb", "-displayfd", "3", "-nolisten", "tcp",
                                              "-noreset", "-screen", "0", size() + "x24"},
                     std::vector<std::string>{}, logPrefix + "-xvfb.log", serverReady.write.get());
    // Only the server may hold the write end from here on: if it dies early, the read then sees
    // the end of the file at once instead of waiting out the 20 seconds.
    serverReady.write.reset();
    const std::string number = readReadyLine(serverReady.read.get(), 20s);
    if (number.empty()) {
        throw std::runtime_error("Xvfb did not start");
    }
    m_display = ":" + number;
}

void Desktop::startWindowManager(const std::string& logPrefix) {
    // Settings from memory: the window manager's defaults, nothing of the machine's.
    m_windowManager.emplace(std::vector<std::string>{"metacity", "--sm-disable", "--no-composite"},
                            std::vector<std::string>{"PATH=/usr/bin:/bin", "DISPLAY=" + m_display,
                                                     "GSETTINGS_BACKEND=memory",
                                                     "HOME=/nonexistent"},
                            logPrefix + "-metacity.log");
    // A window manager sets this property on the root window once it has taken over; until then
    // xprop's answer has no "window id" in it. A window shown earlier might not have its frame
    // yet.
    if (!waitUntil([&] {
            return x({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).find("window id") !=
                   std::string::npos;
        })) {
        throw std::runtime_error("metacity did not start");
    }
}

// sway does not run as root; it runs as `nobody`, with a runtime folder of its
// own that the test sandbox is given too. It has no input devices; keys come
// from a virtual keyboard (wtype). Its configuration reports the socket names
// once it is ready.
void Desktop::startSway(const std::string& logPrefix) {
    m_runtime.emplace();
    const std::string folder = m_runtime->path();
    const passwd* account = ::getpwnam("nobody");
    // Without the change of owner sway, running as nobody, could not create its sockets and the
    // ready file in this folder.
    if (account == nullptr || ::chown(folder.c_str(), account->pw_uid, account->pw_gid) != 0) {
        throw std::runtime_error("no runtime folder for sway");
    }
    // The exec line writes the names to ready.new and then renames it, so that the wait below
    // finds either no ready file or a whole one, never half a line.
    testsupport::writeFile(
        folder + "/config",
        "output * resolution " + size() +
            "\n"
            "xwayland disable\n"
            "exec sh -c 'echo \"$WAYLAND_DISPLAY $SWAYSOCK\" > \"$XDG_RUNTIME_DIR/ready.new\" && "
            "mv \"$XDG_RUNTIME_DIR/ready.new\" \"$XDG_RUNTIME_DIR/ready\"'\n");
    // The group goes by number, since the group of nobody has different names on different
    // systems, and --clear-groups drops the supplementary groups that would otherwise be
    // inherited. The WLR_ settings ask for an output without a screen, a start without input
    // devices and drawing in software.
    m_server.emplace(std::vector<std::string>{"setpriv", "--reuid=nobody",
                                              "--regid=" + std::to_string(account->pw_gid),
                                              "--clear-groups", "sway", "-c", folder + "/config"},
                     std::vector<std::string>{"PATH=/usr/bin:/bin", "HOME=" + folder,
                                              "XDG_RUNTIME_DIR=" + folder, "WLR_BACKENDS=headless",
                                              "WLR_LIBINPUT_NO_DEVICES=1", "WLR_RENDERER=pixman"},
                     logPrefix + "-sway.log");
    std::string ready;
    // The wait's own result is not needed: after a timeout ready is still empty, so both names
    // stay empty and the check below throws.
    waitUntil([&] { return !(ready = testsupport::readFile(folder + "/ready")).empty(); });
    std::istringstream names(ready);
    std::string display;
    names >> display >> m_swaySocket;
    if (display.empty() || m_swaySocket.empty()) {
        throw std::runtime_error("sway did not start");
    }
    // WAYLAND_DISPLAY is a name within sway's runtime folder, such as "wayland-1". The full path
    // reaches the same socket whatever runtime folder the client has.
    m_waylandSocket = folder + "/" + display;
}

// weston's headless back end offers no input seat at all.
void Desktop::startWeston(const std::string& logPrefix) {
    m_runtime.emplace();
    const std::string folder = m_runtime->path();
    m_server.emplace(std::vector<std::string>{"weston", "--backend=headless-backend.so",
                                              "--socket=wayland-0", "--idle-time=0",
                                              "--width=" + std::to_string(m_width),
                                              "--height=" + std::to_string(m_height)},
                     std::vector<std::string>{"PATH=/usr/bin:/bin", "XDG_RUNTIME_DIR=" + folder},
                     logPrefix + "-weston.log");
    m_waylandSocket = folder + "/wayland-0";
    // The socket's path is known in advance, but only a connection that succeeds shows that weston
    // is listening there. Each try takes a new socket, which closes when fd goes out of scope.
    const bool listening = waitUntil([&] {
        const posix::Descriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", m_waylandSocket.c_str());
        const bool connected =
            ::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        return connected;
    });
    if (!listening) {
        throw std::runtime_error("weston did not start");
    }
}

void Desktop::startAccessibilityBus(const std::string& logPrefix) {
    // Process id and counter keep the address apart from those of other test processes and of
    // other desktops in this one: process 4711 uses 4711-0, then 4711-1. An abstract address also
    // leaves no socket file behind.
    static std::atomic<int> count{0};
    const std::string address = "unix:abstract=/zorvane-gui-test/" + std::to_string(::getpid()) +
                                "-" + std::to_string(count++);
    support::Pipe busReady = support::makePipe();
    if (!busReady.read.valid()) {
        throw std::runtime_error("pipe");
    }
    // The registry that the bus starts on demand finds the bus by these.
    m_busDaemon.emplace(
        std::vector<std::string>{"dbus-daemon", "--config-file=" GUI_BUS_CONFIG,
                                 "--address=" + address, "--nofork", "--print-address=3"},
        std::vector<std::string>{"PATH=/usr/bin:/bin", "AT_SPI_BUS_ADDRESS=" + address,
                                 "DBUS_SESSION_BUS_ADDRESS=" + address},
        logPrefix + "-accessibility-bus.log", busReady.write.get());
    busReady.write.reset();
    // The printed address serves only as the sign that the daemon listens. m_bus keeps the one
    // that was asked for, without the guid that the daemon adds when printing.
    const std::string printed = readReadyLine(busReady.read.get(), 20s);
    if (printed.empty()) {
        throw std::runtime_error("the accessibility bus did not start");
    }
    m_bus = address;
}

// One bus serves as accessibility bus and session bus alike, so programs started with this do not
// turn to the session of the person running the tests. PATH and HOME are not in it; whoever starts
// a program adds them, as ScreenReader does.
std::vector<std::string> Desktop::environment() const {
    std::vector<std::string> variables{"AT_SPI_BUS_ADDRESS=" + m_bus,
                                       "DBUS_SESSION_BUS_ADDRESS=" + m_bus};
    if (wayland()) {
        variables.insert(variables.end(),
                         {"WAYLAND_DISPLAY=" + m_waylandSocket, "GDK_BACKEND=wayland",
                          "XDG_RUNTIME_DIR=" + runtimeFolder()});
    } else {
        variables.push_back("DISPLAY=" + m_display);
    }
    return variables;
}

// Empty on the X desktops, which make no such folder.
std::string Desktop::runtimeFolder() const {
    return m_runtime ? m_runtime->path() : std::string();
}

// Gives the command's output whatever its exit status, so a failure shows only as output that
// lacks what the caller looks for. The limit of 30 seconds keeps a hung client from holding up the
// test.
std::string Desktop::x(const std::vector<std::string>& command) const {
    std::vector<std::string> argv{"env", "DISPLAY=" + m_display, "timeout", "30"};
    argv.insert(argv.end(), command.begin(), command.end());
    return testsupport::run(argv).output;
}

namespace {

// Makes a prefix for a command line that changes user, group and supplementary groups together. An
// empty user gives an empty prefix, and the command runs as the test itself does; for an unknown
// account the user's name stands in for the group.
std::vector<std::string> asUser(const std::string& user) {
    if (user.empty()) {
        return {};
    }
    const passwd* account = ::getpwnam(user.c_str());
    const std::string group = account ? std::to_string(account->pw_gid) : user;
    return {"setpriv", "--reuid=" + user, "--regid=" + group, "--clear-groups"};
}

} // namespace

Tree Desktop::tree(pid_t pid, const std::string& user) const {
    return readTree(pid, user, false);
}

Tree Desktop::treeWithLines(pid_t pid, const std::string& user) const {
    return readTree(pid, user, true);
}

// An exit status other than 0, as for a program that is not registered on the bus yet or a reader
// that ran out of time, gives an empty tree. Callers can therefore simply ask again until the
// object they want appears.
Tree Desktop::readTree(pid_t pid, const std::string& user, bool lines) const {
    std::vector<std::string> argv{"env", "AT_SPI_BUS_ADDRESS=" + m_bus, "timeout", "10"};
    const auto reader = asUser(user);
    argv.insert(argv.end(), reader.begin(), reader.end());
    argv.push_back(GUI_ACCESSIBLE_TREE);
    if (lines) {
        argv.push_back("--lines");
    }
    argv.push_back(std::to_string(pid));
    const auto result = testsupport::run(argv);
    Tree tree;
    if (result.status != 0) {
        return tree;
    }
    for (const auto& line : split(result.output, '\n')) {
        const auto fields = split(line, '\t');
        if (fields.size() < 4) {
            continue;
        }
        Accessible object;
        object.depth = std::atoi(fields[0].c_str());
        object.role = fields[1];
        object.name = unescape(fields[2]);
        std::sscanf(fields[3].c_str(), "%d,%d,%d,%d", &object.x, &object.y, &object.width,
                    &object.height);
        // An object without states and text ends in a tab, after which split finds nothing, so it
        // has four fields. One without states but with text keeps an empty fifth field, and its
        // last character's box is the sixth.
        const std::string states = fields.size() > 4 ? fields[4] : "";
        object.showing = states.find("showing") != std::string::npos;
        object.focused = states.find("focused") != std::string::npos;
        if (fields.size() > 5) {
            object.lastCharacter = rectOf(fields[5]);
        }
        if (fields.size() > 6) {
            // With --lines, "10,20,7,15;10,38,7,15" stands for two drawn lines, the second 18
            // pixels below the first.
            for (const auto& box : split(fields[6], ';')) {
                object.lines.push_back(rectOf(box));
            }
        }
        tree.push_back(object);
    }
    return tree;
}

// Acts through the object's accessible action, with no pointer or coordinates, so it also works on
// desktops without input devices. True means that the object was found and its click asked for,
// not that the program's handler succeeded.
bool Desktop::press(pid_t pid, const std::string& role, const std::string& name,
                    const std::string& user) const {
    std::vector<std::string> argv{"env", "AT_SPI_BUS_ADDRESS=" + m_bus, "timeout", "30"};
    const auto reader = asUser(user);
    argv.insert(argv.end(), reader.begin(), reader.end());
    argv.insert(argv.end(), {GUI_ACCESSIBLE_TREE, std::to_string(pid), role, name});
    return testsupport::run(argv).status == 0;
}

std::string Desktop::window(pid_t pid) const {
    // The program shows one window at a time, but the one it replaces may
    // still be mapped for a moment (the run's progress window before the
    // outcome): a window counts only when it is the only one.
    std::vector<std::string> windows;
    waitUntil([&] {
        // The window's _NET_WM_PID is the program's own idea of its id.
        windows = split(x({"xdotool", "search", "--onlyvisible", "--pid",
                           std::to_string(testsupport::sandboxPid(pid))}),
                        '\n');
        // Both no window and two windows lead to another search. The ids are decimal numbers, one
        // on a line, which closeBox, frame and keptAbove later read with stoul.
        return windows.size() == 1;
    });
    return windows.size() == 1 ? windows.front() : std::string();
}

// Clicks the middle of the object with the left button: one at 100,40 that is 80 wide and 30 high
// is clicked at 140,55. The extents are those of the moment the tree was read, so a window that
// has moved since needs a new reading.
void Desktop::click(const Accessible& target) const {
    if (wayland()) {
        throw std::logic_error("no pointer on this desktop");
    }
    x({"xdotool", "mousemove", "--sync", std::to_string(target.x + target.width / 2),
       std::to_string(target.y + target.height / 2), "click", "1"});
}

// xdotool presses a key that the keyboard lacks by binding it to a spare
// keycode for the moment of the press and then taking the binding back; a
// toolkit that reads the keyboard map only when it handles the press may read
// it after that, on a busy machine, and the press means nothing. So such a key
// is bound here first, for good, with its capital as the shifted level, and
// xdotool finds it on the keyboard.
void Desktop::bindMissingKey(const std::string& key) const {
    // Only the last part of a combination is looked up, "q" for "ctrl+shift+q". Without a plus
    // sign rfind gives npos, and adding 1 wraps it to 0, which takes the whole key.
    const KeySym symbol = XStringToKeysym(key.substr(key.rfind('+') + 1).c_str());
    Display* connection = XOpenDisplay(m_display.c_str());
    if (connection == nullptr) {
        return;
    }
    // A name that X does not know, or a key that the keyboard already has, changes nothing.
    if (symbol != NoSymbol && XKeysymToKeycode(connection, symbol) == 0) {
        int first = 0;
        int last = 0;
        int perKeycode = 0;
        XDisplayKeycodes(connection, &first, &last);
        KeySym* map = XGetKeyboardMapping(connection, static_cast<KeyCode>(first), last - first + 1,
                                          &perKeycode);
        // Goes down from the highest keycode to the first that has no symbol on any level, so no
        // existing key loses its meaning. The map is one flat array with perKeycode symbols for
        // each keycode: with first at 8 and perKeycode at 7, keycode 10 begins at index 14.
        for (int code = last; map != nullptr && code >= first; --code) {
            const KeySym* bound = map + (code - first) * perKeycode;
            if (std::all_of(bound, bound + perKeycode, [](KeySym s) { return s == NoSymbol; })) {
                KeySym levels[2] = {NoSymbol, NoSymbol};
                // Gives the small letter as the first level and the capital as the second,
                // whichever of them was asked for; a symbol without case fills both.
                XConvertCase(symbol, &levels[0], &levels[1]);
                XChangeKeyboardMapping(connection, code, 2, levels, 1);
                break;
            }
        }
        XFree(map);
        // Waits until the server has carried out the change; xdotool has a connection of its own
        // and might otherwise ask for the map before that.
        XSync(connection, False);
    }
    XCloseDisplay(connection);
}

void Desktop::key(pid_t pid, const std::string& key) const {
    if (m_kind == DesktopKind::Sway) {
        // sway gives new windows the keyboard focus. The virtual keyboard is
        // new to the window each time: the key waits until the window has
        // taken the keyboard on, and the keyboard stays until the key is done.
        testsupport::run({"env", "WAYLAND_DISPLAY=" + m_waylandSocket, "timeout", "30", "wtype",
                          "-s", "300", "-k", key, "-s", "300"});
    } else if (!wayland()) {
        bindMissingKey(key);
        // windowfocus sets the input focus directly, so it also works on plain Xvfb, where no
        // window manager would answer a request to activate the window. With --sync the key goes
        // out only once the focus has changed.
        x({"xdotool", "windowfocus", "--sync", window(pid), "key", key});
    } else {
        throw std::logic_error("no keyboard on this desktop");
    }
}

// Types into whatever already has the focus: unlike key(), this neither looks for a window nor
// moves the focus, and it binds no missing key first.
void Desktop::keyToFocus(const std::string& key) const {
    if (wayland()) {
        throw std::logic_error("no keyboard to type with on this desktop");
    }
    x({"xdotool", "key", key});
}

void Desktop::closeBox(pid_t pid) const {
    // sway's kill asks the window to close and does not signal the process. sway knows the program
    // by the process id of its socket's peer, so pid is used as it is, while window() has to
    // translate it into what the program takes for its own.
    if (m_kind == DesktopKind::Sway) {
        testsupport::run({"timeout", "30", "swaymsg", "-s", m_swaySocket,
                          "[pid=" + std::to_string(pid) + "] kill"});
        return;
    }
    if (wayland()) {
        throw std::logic_error("no close box on this desktop");
    }
    // As a window manager does when the close box is clicked.
    const std::string target = window(pid);
    Display* connection = XOpenDisplay(m_display.c_str());
    if (connection == nullptr || target.empty()) {
        return;
    }
    // A message in the WM_PROTOCOLS form: 32-bit items, the first naming the request and the
    // second its time. Sent with an empty event mask, it goes to the client that created the
    // window, whatever events that client selected.
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = std::stoul(target);
    request.xclient.message_type = XInternAtom(connection, "WM_PROTOCOLS", False);
    request.xclient.format = 32;
    request.xclient.data.l[0] =
        static_cast<long>(XInternAtom(connection, "WM_DELETE_WINDOW", False));
    request.xclient.data.l[1] = CurrentTime;
    XSendEvent(connection, request.xclient.window, False, NoEventMask, &request);
    // Closing the connection also sends what is still in its output buffer, the event included, so
    // no separate flush is needed.
    XCloseDisplay(connection);
}

namespace {

// The 32-bit items of a window property; empty when it is not set.
std::vector<unsigned long> property(Display* connection, Window window, const char* name,
                                    Atom type) {
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> items;
    // A property that is not set also counts as Success, but comes with format 0 and no data, so
    // the data and the format are checked too. At most 64 items are read.
    if (XGetWindowProperty(connection, window, XInternAtom(connection, name, False), 0, 64, False,
                           type, &actualType, &format, &count, &after, &data) == Success &&
        data != nullptr && format == 32) {
        // Xlib hands out 32-bit items as an array of longs, which are 64 bits wide on a 64-bit
        // Linux. Read as 32-bit integers, the values would be at the wrong places.
        const auto* values = reinterpret_cast<const unsigned long*>(data);
        items.assign(values, values + count);
    }
    if (data != nullptr) {
        XFree(data);
    }
    return items;
}

} // namespace

std::optional<Rect> Desktop::frame(pid_t pid) const {
    const std::string target = window(pid);
    Display* connection = XOpenDisplay(m_display.c_str());
    if (connection == nullptr) {
        return std::nullopt;
    }
    std::optional<Rect> rect;
    XWindowAttributes attributes;
    int x = 0, y = 0;
    Window child;
    // Without a single window this is None, and the result stays empty.
    const Window client = target.empty() ? None : std::stoul(target);
    // The attributes give a position relative to the parent, which may be the window manager's
    // frame, so the client's corner is translated into the root window's coordinates instead.
    if (client != None && XGetWindowAttributes(connection, client, &attributes) &&
        XTranslateCoordinates(connection, client, DefaultRootWindow(connection), 0, 0, &x, &y,
                              &child)) {
        // On plain Xvfb there is no window manager to set this; the resize then makes four zeros
        // of the empty list, and the frame is the window itself.
        auto extents = property(connection, client, "_NET_FRAME_EXTENTS", XA_CARDINAL);
        extents.resize(4, 0); // left, right, top, bottom
        // A client at 110,140 of 400x300 with extents 10,10,37,10 has its frame at 100,103 with a
        // size of 420x347.
        rect = Rect{x - int(extents[0]), y - int(extents[2]),
                    attributes.width + int(extents[0] + extents[1]),
                    attributes.height + int(extents[2] + extents[3])};
    }
    XCloseDisplay(connection);
    return rect;
}

bool Desktop::keptAbove(pid_t pid) const {
    const std::string target = window(pid);
    Display* connection = XOpenDisplay(m_display.c_str());
    if (connection == nullptr || target.empty()) {
        return false;
    }
    const Atom above = XInternAtom(connection, "_NET_WM_STATE_ABOVE", False);
    bool found = false;
    // The property lists all states of the window in no fixed order, so the whole list is
    // searched.
    for (const auto state : property(connection, std::stoul(target), "_NET_WM_STATE", XA_ATOM)) {
        found = found || state == above;
    }
    XCloseDisplay(connection);
    return found;
}

// Takes the whole screen, not one window. The path comes back without a look at the tool's exit
// status; an empty string means that this desktop takes no pictures.
std::string Desktop::screenshot(const std::string& name) const {
    const std::string path = std::string(GUI_SCREENSHOT_DIR) + "/" + name + ".png";
    if (m_kind == DesktopKind::Sway) {
        testsupport::run(
            {"env", "WAYLAND_DISPLAY=" + m_waylandSocket, "timeout", "30", "grim", path});
    } else if (!wayland()) {
        x({"import", "-window", "root", path});
    } else {
        return ""; // weston's headless back end takes none
    }
    return path;
}

// Orca asks the session bus whether accessibility is on (org.a11y.Bus); the
// bus launcher answers that on the accessibility bus, which serves as the
// session bus here, while programs keep the bus named in AT_SPI_BUS_ADDRESS.
// Its settings name no speech server; speech still goes to the debug log.
ScreenReader::ScreenReader(const Desktop& desktop, const std::string& logPrefix)
    : m_speechLog(logPrefix + "-orca-debug.log") {
    // Written before Orca starts, which is pointed at this folder by --user-prefs below.
    testsupport::writeFile(m_home / "orca/user-settings.conf",
                           R"({"general": {"speechServerFactory": null, "enableSpeech": true},
 "profiles": {"default": {"profile": ["Default", "default"]}},
 "pronunciations": {}, "keybindings": {}}
)");
    // The launcher and Orca share the desktop's bus and display but get a home folder of their own
    // and settings from memory, so the machine's own settings do not change what is spoken.
    auto environment = desktop.environment();
    environment.insert(environment.end(),
                       {"PATH=/usr/bin:/bin", "HOME=" + m_home.path(), "GSETTINGS_BACKEND=memory"});
    m_statusService.emplace(std::vector<std::string>{"/usr/libexec/at-spi-bus-launcher"},
                            environment, logPrefix + "-bus-launcher.log");
    // Orca ends every other Orca of its user that it sees, so it runs in a
    // process-id namespace of its own, where it sees none of another test's.
    m_orca.emplace(std::vector<std::string>{"unshare", "--mount", "--propagation", "private",
                                            "--pid", "--fork", "--kill-child", "--mount-proc", "--",
                                            "orca", "--replace", "--user-prefs", m_home / "orca",
                                            "--debug-file", m_speechLog},
                   environment, logPrefix + "-orca.log");
}

bool ScreenReader::ready() const {
    return waitUntil(
        [&] {
            const auto said = spoken();
            // The whole utterance has to match; Orca says this itself once it has started, and no
            // window of a tested program is needed for it.
            return std::find(said.begin(), said.end(), "Screen reader on.") != said.end();
        },
        30s);
}

// Reads the log from its beginning at each call, so the list grows with everything said since Orca
// started. To see what one action brought, compare with the list from before it.
std::vector<std::string> ScreenReader::spoken() const {
    // Each utterance as "SPEECH OUTPUT: 'TEXT'{VOICE}"; TEXT may span lines.
    const std::string log = testsupport::readFile(m_speechLog);
    const std::string marker = "SPEECH OUTPUT: '";
    std::vector<std::string> said;
    for (auto at = log.find(marker); at != std::string::npos; at = log.find(marker, at)) {
        at += marker.size();
        // Key echo ends "KEY ' {...}".
        const auto end = std::min(log.find("'{", at), log.find("' {", at));
        // The nearer of the two endings counts, npos being larger than any position: 'OK
        // button'{...} gives "OK button". When neither is there, as for an utterance still being
        // written, the rest of the log is taken.
        said.push_back(log.substr(at, end == std::string::npos ? end : end - at));
    }
    return said;
}

} // namespace gui
