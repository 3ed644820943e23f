#pragma once

// A desktop for one test: a display server (Xvfb, alone or with a window
// manager, or a headless Wayland compositor) and an accessibility bus, and the
// uninstaller started on it inside the test sandbox. The test drives it with
// real input (xdotool on X11, wtype and the compositor's commands on Wayland)
// or through accessibility actions, and reads what its windows show from the
// accessibility bus, as a screen reader would.

#include "tests/support/TestSupport.h"

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace gui {

// A box on the screen: a window's whole frame, decorations included, or
// where a character is drawn.
struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
};

// One object of a window as the accessibility bus describes it.
struct Accessible {
    int depth = 0;
    std::string role; // "frame", "label", "push button", "alert", ...
    std::string name; // a label's text, a button's label, a window's title
    int x = 0, y = 0, width = 0, height = 0;
    bool showing = false;
    bool focused = false;
    std::optional<Rect> lastCharacter; // for an object with text
    std::vector<Rect> lines;           // its first character on each line, for an object with text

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

enum class DesktopKind {
    Xvfb,           // an X server without a window manager
    Metacity,       // an X server with a window manager that draws frames
    Sway,           // a Wayland compositor, run as an ordinary user as users do
    SeatlessWeston, // a Wayland compositor that offers no input seat
};

const char* desktopName(DesktopKind kind);

class Desktop {
public:
    // The servers' output goes to files named logPrefix-*.log; the screen is
    // `width` x `height` pixels.
    Desktop(DesktopKind kind, const std::string& logPrefix, int width = 1024, int height = 768);
    ~Desktop();

    DesktopKind kind() const { return m_kind; }
    bool wayland() const {
        return m_kind == DesktopKind::Sway || m_kind == DesktopKind::SeatlessWeston;
    }
    // The variables that put a program on this desktop and its accessibility bus.
    std::vector<std::string> environment() const;
    // The folder that a program on this desktop must see (the compositor's
    // socket); empty on X11.
    std::string runtimeFolder() const;
    int width() const { return m_width; }
    int height() const { return m_height; }

    // Programs are named by their process ids as this test sees them.
    // What the accessibility bus shows of program `pid`; empty when nothing.
    // Programs answer only readers of their own user, named in `user` when it
    // is not the test's.
    Tree tree(pid_t pid, const std::string& user = "") const;
    // The same with the place of each line of every text (Accessible::lines),
    // which takes a reading per character.
    Tree treeWithLines(pid_t pid, const std::string& user = "") const;
    // Clicks the showing object of program `pid` with this role and name
    // through its accessibility action; false when it is not there.
    bool press(pid_t pid, const std::string& role, const std::string& name,
               const std::string& user = "") const;

    // Pointer input; X11 only.
    void click(const Accessible& target) const;
    // Types `key` (an X key name such as Return) into program `pid`'s focused
    // window.
    void key(pid_t pid, const std::string& key) const;
    // Types `key` into whichever window has the keyboard focus at that
    // moment, as a user's press does, without waiting for any window; X11
    // only.
    void keyToFocus(const std::string& key) const;
    // Asks program `pid`'s window to close as a click on its close box does.
    void closeBox(pid_t pid) const;
    // The window manager's frame of program `pid`'s visible window; X11 only.
    std::optional<Rect> frame(pid_t pid) const;
    // Whether the window manager keeps program `pid`'s window above others; X11 only.
    bool keptAbove(pid_t pid) const;
    // Saves the screen as a PNG under the screenshot folder; returns its path.
    std::string screenshot(const std::string& name) const;

private:
    // "WIDTHxHEIGHT", as the servers take it.
    std::string size() const;
    Tree readTree(pid_t pid, const std::string& user, bool lines) const;
    void startX(const std::string& logPrefix);
    void bindMissingKey(const std::string& key) const;
    void startWindowManager(const std::string& logPrefix);
    void startSway(const std::string& logPrefix);
    void startWeston(const std::string& logPrefix);
    void startAccessibilityBus(const std::string& logPrefix);
    // Runs an X client on this display and returns its standard output; the
    // command is limited to 30 seconds.
    std::string x(const std::vector<std::string>& command) const;
    // The one visible top-level X window of program `pid`; empty when no
    // single one shows within 20 s.
    std::string window(pid_t pid) const;

    DesktopKind m_kind;
    int m_width;
    int m_height;
    std::string m_display;       // X11
    std::string m_waylandSocket; // Wayland
    std::string m_swaySocket;    // sway's command socket
    std::optional<testsupport::TempDir> m_runtime;
    std::string m_bus;
    std::optional<Process> m_server;
    std::optional<Process> m_windowManager;
    std::optional<Process> m_busDaemon;
};

// Orca, the screen reader, listening on a desktop's accessibility bus as the
// test's user. It has no speech server and needs no sound device: what it
// would say is read from its debug log.
class ScreenReader {
public:
    ScreenReader(const Desktop& desktop, const std::string& logPrefix);

    // Whether it has started and announced itself within 30 s.
    bool ready() const;
    // What it has said so far, one utterance each, oldest first.
    std::vector<std::string> spoken() const;

private:
    testsupport::TempDir m_home;
    std::string m_speechLog;
    std::optional<Process> m_statusService;
    std::optional<Process> m_orca;
};

} // namespace gui
