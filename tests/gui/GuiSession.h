#pragma once

// A desktop for one test: an X server (Xvfb) and an accessibility bus, and the
// uninstaller started on it inside the test sandbox. The test drives it with
// real input (xdotool) and reads what its windows show from the accessibility
// bus, as a screen reader would.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace gui {

// One object of a window as the accessibility bus describes it.
struct Accessible {
    int depth = 0;
    std::string role; // "frame", "label", "push button", "alert", ...
    std::string name; // a label's text, a button's label, a window's title
    int x = 0, y = 0, width = 0, height = 0;
    bool showing = false;
    bool focused = false;

    int right() const { return x + width; }
    int bottom() const { return y + height; }
};

using Tree = std::vector<Accessible>;

// The first showing object with this role (and name, when given).
std::optional<Accessible> find(const Tree& tree, const std::string& role,
                               const std::optional<std::string>& name = std::nullopt);

// Polls `ready` every 50 ms until it is true or `timeout` has passed.
bool waitUntil(const std::function<bool()>& ready,
               std::chrono::milliseconds timeout = std::chrono::seconds(20));

// A process started in a process group of its own; the group is killed and
// the process reaped when the object goes.
class Process {
public:
    Process(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
            const std::string& logPath, int passFd = -1);
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t pid() const { return m_pid; }
    // The exit status once the process has exited within `timeout`; none
    // while it still runs.
    std::optional<int> waitForExit(std::chrono::milliseconds timeout);

private:
    pid_t m_pid = -1;
    bool m_reaped = false;
    std::optional<int> m_status;
};

class Desktop {
public:
    // The servers' output goes to files named logPrefix-*.log.
    explicit Desktop(const std::string& logPrefix);
    ~Desktop();

    const std::string& display() const { return m_display; }
    const std::string& accessibilityBus() const { return m_bus; }
    int width() const { return 1024; }
    int height() const { return 768; }

    // Runs an X client on this display and returns its standard output; the
    // command is limited to 30 seconds.
    std::string x(const std::vector<std::string>& command, int* status = nullptr) const;

    // What the accessibility bus shows of program `pid`; empty when nothing.
    // Programs answer only readers of their own user, named in `user` when it
    // is not the test's.
    Tree tree(pid_t pid, const std::string& user = "") const;

    // The visible top-level windows of program `pid`, waiting up to 20 s for
    // the first to appear.
    std::vector<std::string> windows(pid_t pid) const;

    void click(const Accessible& target) const;
    // Focuses `window` and types `key` (an X key name such as Return).
    void key(const std::string& window, const std::string& key) const;
    // Asks `window` to close as a window manager does when its close box is
    // clicked (WM_DELETE_WINDOW).
    void closeBox(const std::string& window) const;
    std::string windowName(const std::string& window) const;
    // Saves the screen as a PNG under the screenshot folder; returns its path.
    std::string screenshot(const std::string& name) const;

private:
    std::string m_display;
    std::string m_bus;
    std::optional<Process> m_server;
    std::optional<Process> m_busDaemon;
};

} // namespace gui
