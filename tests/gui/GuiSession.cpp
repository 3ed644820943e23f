#include "GuiSession.h"

#include "TestSupport.h"

#include <X11/Xlib.h>

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace gui {
namespace {

using namespace std::chrono_literals;

// Reads one line that a starting server writes to `fd` when it is ready.
std::string readReadyLine(int fd, std::chrono::milliseconds timeout) {
    std::string line;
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
    const auto end = line.find('\n');
    return end == std::string::npos ? std::string() : line.substr(0, end);
}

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

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator)) {
        parts.push_back(part);
    }
    return parts;
}

} // namespace

std::optional<Accessible> find(const Tree& tree, const std::string& role,
                               const std::optional<std::string>& name) {
    for (const auto& object : tree) {
        if (object.showing && object.role == role && (!name || object.name == *name)) {
            return object;
        }
    }
    return std::nullopt;
}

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

Process::Process(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                 const std::string& logPath, int passFd) {
    std::vector<char*> arguments;
    for (const auto& argument : argv) {
        arguments.push_back(const_cast<char*>(argument.c_str()));
    }
    arguments.push_back(nullptr);
    std::vector<char*> variables;
    for (const auto& variable : environment) {
        variables.push_back(const_cast<char*>(variable.c_str()));
    }
    variables.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, logPath.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    if (passFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, passFd, 3);
    }
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    const int error = ::posix_spawnp(&m_pid, arguments[0], &actions, &attributes, arguments.data(),
                                     environment.empty() ? environ : variables.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        throw std::runtime_error("cannot start " + argv[0]);
    }
}

Process::~Process() {
    // The whole group: a program's children (the driver) go with it.
    ::kill(-m_pid, SIGTERM);
    if (!waitForExit(3s)) {
        ::kill(-m_pid, SIGKILL);
        waitForExit(3s);
    }
    ::kill(-m_pid, SIGKILL);
}

std::optional<int> Process::waitForExit(std::chrono::milliseconds timeout) {
    if (m_reaped) {
        return m_status;
    }
    waitUntil(
        [&] {
            int raw = 0;
            if (::waitpid(m_pid, &raw, WNOHANG) != m_pid) {
                return false;
            }
            m_reaped = true;
            m_status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
            return true;
        },
        timeout);
    return m_status;
}

Desktop::Desktop(const std::string& logPrefix) {
    int serverReady[2];
    if (::pipe2(serverReady, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe");
    }
    m_server.emplace(std::vector<std::string>{"Xvfb", "-displayfd", "3", "-nolisten", "tcp",
                                              "-screen", "0", "1024x768x24"},
                     std::vector<std::string>{}, logPrefix + "-xvfb.log", serverReady[1]);
    ::close(serverReady[1]);
    const std::string number = readReadyLine(serverReady[0], 20s);
    ::close(serverReady[0]);
    if (number.empty()) {
        throw std::runtime_error("Xvfb did not start");
    }
    m_display = ":" + number;

    static std::atomic<int> count{0};
    const std::string address = "unix:abstract=/zorvane-gui-test/" + std::to_string(::getpid()) +
                                "-" + std::to_string(count++);
    int busReady[2];
    if (::pipe2(busReady, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe");
    }
    // The registry that the bus starts on demand finds the bus by these.
    m_busDaemon.emplace(
        std::vector<std::string>{"dbus-daemon", "--config-file=" GUI_BUS_CONFIG,
                                 "--address=" + address, "--nofork", "--print-address=3"},
        std::vector<std::string>{"PATH=/usr/bin:/bin", "AT_SPI_BUS_ADDRESS=" + address,
                                 "DBUS_SESSION_BUS_ADDRESS=" + address},
        logPrefix + "-accessibility-bus.log", busReady[1]);
    ::close(busReady[1]);
    const std::string printed = readReadyLine(busReady[0], 20s);
    ::close(busReady[0]);
    if (printed.empty()) {
        throw std::runtime_error("the accessibility bus did not start");
    }
    m_bus = address;
}

Desktop::~Desktop() = default;

std::string Desktop::x(const std::vector<std::string>& command, int* status) const {
    std::vector<std::string> argv{"env", "DISPLAY=" + m_display, "timeout", "30"};
    argv.insert(argv.end(), command.begin(), command.end());
    const auto result = testsupport::run(argv);
    if (status != nullptr) {
        *status = result.status;
    }
    return result.output;
}

Tree Desktop::tree(pid_t pid, const std::string& user) const {
    std::vector<std::string> argv{"env", "AT_SPI_BUS_ADDRESS=" + m_bus, "timeout", "10"};
    if (!user.empty()) {
        const passwd* account = ::getpwnam(user.c_str());
        const std::string group = account ? std::to_string(account->pw_gid) : user;
        argv.insert(argv.end(),
                    {"setpriv", "--reuid=" + user, "--regid=" + group, "--clear-groups"});
    }
    argv.insert(argv.end(), {GUI_ACCESSIBLE_TREE, std::to_string(pid)});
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
        const std::string states = fields.size() > 4 ? fields[4] : "";
        object.showing = states.find("showing") != std::string::npos;
        object.focused = states.find("focused") != std::string::npos;
        tree.push_back(object);
    }
    return tree;
}

std::vector<std::string> Desktop::windows(pid_t pid) const {
    std::vector<std::string> argv{
        "env",    "DISPLAY=" + m_display, "timeout", "20",    "xdotool",
        "search", "--onlyvisible",        "--sync",  "--pid", std::to_string(pid)};
    return split(testsupport::run(argv).output, '\n');
}

void Desktop::click(const Accessible& target) const {
    x({"xdotool", "mousemove", "--sync", std::to_string(target.x + target.width / 2),
       std::to_string(target.y + target.height / 2), "click", "1"});
}

void Desktop::key(const std::string& window, const std::string& key) const {
    x({"xdotool", "windowfocus", "--sync", window, "key", key});
}

void Desktop::closeBox(const std::string& window) const {
    Display* connection = XOpenDisplay(m_display.c_str());
    if (connection == nullptr) {
        return;
    }
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = std::stoul(window);
    request.xclient.message_type = XInternAtom(connection, "WM_PROTOCOLS", False);
    request.xclient.format = 32;
    request.xclient.data.l[0] =
        static_cast<long>(XInternAtom(connection, "WM_DELETE_WINDOW", False));
    request.xclient.data.l[1] = CurrentTime;
    XSendEvent(connection, request.xclient.window, False, NoEventMask, &request);
    XCloseDisplay(connection);
}

std::string Desktop::windowName(const std::string& window) const {
    auto name = x({"xdotool", "getwindowname", window});
    if (!name.empty() && name.back() == '\n') {
        name.pop_back();
    }
    return name;
}

std::string Desktop::screenshot(const std::string& name) const {
    const std::string path = std::string(GUI_SCREENSHOT_DIR) + "/" + name + ".png";
    x({"import", "-window", "root", path});
    return path;
}

} // namespace gui
