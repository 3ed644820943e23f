// The time from starting Uninstall until its dialog is mapped on an X server
// (Xvfb), against a minimal wxWidgets program that shows one dialog and
// against "zenity --question", all asking the same question; and the peak
// memory of each, with its dialog on screen for a moment. Runs as root inside
// a private mount namespace (bench/run), where /Applications is a throw-away
// folder that holds the install folder as the install rules lay it out.
// With "--compare terminal" it measures instead the time from starting
// Uninstall without a display on a pseudo-terminal until its question is
// asked there, against the time to its dialog.
//
//   bench-dialog --uninstall PATH --minimal PATH --work DIR
//                [--compare dialog|terminal] [--runs N] [--settle-ms N] [--smoke]

#include "bench/src/Measure.h"
#include "posix/Descriptor.h"
#include "posix/Spawn.h"

#include <X11/Xlib.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace {

const std::string kFolder = "/Applications/Zorvane Vyx Drivers";
const std::string kQuestion = "您确实要卸载 Zorvane Vyx Drivers V7.0 吗？";

struct Shown {
    double seconds = 0; // from the start to the dialog mapped
    double peakKiB = 0;
};

class XServer {
public:
    XServer() {
        // Without close-on-exec: Xvfb writes to the descriptor it inherits.
        int pipeFds[2];
        if (::pipe(pipeFds) != 0) {
            throw std::runtime_error("cannot make a pipe");
        }
        const posix::Descriptor readEnd(pipeFds[0]);
        posix::Descriptor writeEnd(pipeFds[1]);
        m_pid = bench::startProcess({"/usr/bin/Xvfb", "-displayfd", std::to_string(writeEnd.get()),
                                     "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
        writeEnd.reset();
        std::string number;
        char c;
        while (::read(readEnd.get(), &c, 1) == 1 && c != '\n') {
            number += c;
        }
        if (m_pid < 0 || number.empty()) {
            throw std::runtime_error("Xvfb did not start");
        }
        m_name = ":" + number;
        m_display = XOpenDisplay(m_name.c_str());
        if (m_display == nullptr) {
            throw std::runtime_error("cannot open the display " + m_name);
        }
        // Every top-level window that gets mapped is reported on the root.
        XSelectInput(m_display, DefaultRootWindow(m_display), SubstructureNotifyMask);
        XSync(m_display, False);
    }

    ~XServer() {
        if (m_display != nullptr) {
            XCloseDisplay(m_display);
        }
        ::kill(m_pid, SIGTERM);
        bench::waitProcess(m_pid);
    }

    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    const std::string& name() const { return m_name; }

    // Starts argv, waits until it maps a top-level window, leaves the window
    // up for `settle`, then ends the program.
    Shown show(const std::vector<std::string>& argv, std::chrono::milliseconds settle) {
        XSync(m_display, True); // forget what earlier programs left
        const double start = bench::now();
        const pid_t child = bench::startProcess(argv);
        if (child < 0) {
            throw std::runtime_error("cannot start " + argv.front());
        }
        Shown shown;
        while (shown.seconds == 0) {
            while (shown.seconds == 0 && XPending(m_display) > 0) {
                XEvent event;
                XNextEvent(m_display, &event);
                if (event.type == MapNotify && !event.xmap.override_redirect) {
                    shown.seconds = bench::now() - start;
                }
            }
            if (shown.seconds != 0) {
                break;
            }
            if (bench::now() - start > 60) {
                ::kill(child, SIGKILL);
                bench::waitProcess(child);
                throw std::runtime_error(argv.front() + " showed no window");
            }
            if (support::endIfOver(child)) {
                throw std::runtime_error(argv.front() + " ended before it showed a window");
            }
            pollfd connection{ConnectionNumber(m_display), POLLIN, 0};
            ::poll(&connection, 1, 100);
        }
        std::this_thread::sleep_for(settle);
        ::kill(child, SIGTERM);
        shown.peakKiB = static_cast<double>(bench::waitProcess(child).peakRssKiB);
        return shown;
    }

private:
    pid_t m_pid = -1;
    std::string m_name;
    Display* m_display = nullptr;
};

// This process's environment without a display.
std::vector<std::string> environmentWithoutDisplay() {
    std::vector<std::string> environment;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string entry = *variable;
        if (entry.rfind("DISPLAY=", 0) != 0 && entry.rfind("WAYLAND_DISPLAY=", 0) != 0) {
            environment.push_back(entry);
        }
    }
    return environment;
}

// Starts `program` without a display on a new pseudo-terminal and waits until
// its question, which ends in "] ", has been written there; then ends it.
double timeToTerminalQuestion(const std::string& program) {
    const posix::Descriptor terminal(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!terminal.valid() || ::grantpt(terminal.get()) != 0 || ::unlockpt(terminal.get()) != 0) {
        throw std::runtime_error("cannot make a pseudo-terminal");
    }
    posix::Descriptor side(::open(::ptsname(terminal.get()), O_RDWR | O_NOCTTY | O_CLOEXEC));
    posix::SpawnOptions options;
    options.descriptors = {
        {side.get(), STDIN_FILENO}, {side.get(), STDOUT_FILENO}, {side.get(), STDERR_FILENO}};
    options.environment = environmentWithoutDisplay();
    const double start = bench::now();
    const pid_t child = posix::spawn({program}, options);
    side.reset();
    std::string shown;
    char buffer[4096];
    while (shown.find("] ") == std::string::npos) {
        pollfd ready{terminal.get(), POLLIN, 0};
        const ssize_t got =
            ::poll(&ready, 1, 60000) == 1 ? ::read(terminal.get(), buffer, sizeof buffer) : -1;
        if (got <= 0) {
            ::kill(child, SIGKILL);
            bench::waitProcess(child);
            throw std::runtime_error(program + " asked no question on the terminal");
        }
        shown.append(buffer, static_cast<std::size_t>(got));
    }
    const double seconds = bench::now() - start;
    ::kill(child, SIGTERM);
    bench::waitProcess(child);
    return seconds;
}

// The driver's configuration, as the running driver keeps it in the install folder.
void stageConfiguration() {
    if (!bench::exists(kFolder + "/LANG")) {
        throw std::runtime_error("no install folder with catalogues at " + kFolder);
    }
    bench::makeFolders(kFolder + "/Config");
    bench::writeFile(kFolder + "/Config/config.xml",
                     "<Config><Global><Pid BoardSer=\"0\"/></Global></Config>\n");
}

// The same desktop for all programs: the language of the question, compiled
// into the sandbox's locale folder, no session bus and no accessibility
// bridge, settings from memory (root's dialog keeps only the session bus).
void stageDesktopSettings(const std::string& work) {
    const std::string runtime = work + "/runtime";
    bench::makeFolders(runtime);
    ::chmod(runtime.c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    // In the sandbox's own /usr/lib/locale: root's programs take no LOCPATH.
    if (bench::runProcess({"/usr/bin/localedef", "--no-archive", "-i", "zh_CN", "-f", "UTF-8",
                           "/usr/lib/locale/zh_CN.UTF-8"})
            .status != 0) {
        throw std::runtime_error("cannot make the locale zh_CN.UTF-8 (package locales)");
    }
    ::unsetenv("LC_ALL");
    ::unsetenv("LANGUAGE");
    ::setenv("LANG", "zh_CN.UTF-8", 1);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
    ::setenv("NO_AT_BRIDGE", "1", 1);
    ::setenv("GSETTINGS_BACKEND", "memory", 1);
    ::setenv("GDK_BACKEND", "x11", 1);
}

// The subject first; then the baselines with their targets.
struct Program {
    const char* name;
    std::vector<std::string> argv;
    bench::Target target;
};

std::vector<Program> programs(const std::string& uninstall, const std::string& minimal) {
    return {
        {"Uninstall", {uninstall}, {}},
        {"minimal wxWidgets dialog", {minimal}, {"<= 1.10", 1.10}},
        {"minimal wxWidgets dialog with the locale", {minimal, "--localized"}, {}},
        {"zenity --question",
         {"/usr/bin/zenity", "--question", "--title=", "--text=" + kQuestion, "--ok-label=确定",
          "--cancel-label=取消"},
         {"< 1 (faster)", 1.0, true}},
    };
}

// Times and peak memories, per program.
struct Samples {
    std::vector<std::vector<double>> seconds;
    std::vector<std::vector<double>> peakKiB;
};

Samples measure(XServer& server, const std::vector<Program>& programs, int runs,
                std::chrono::milliseconds settle) {
    Samples samples;
    samples.peakKiB.resize(programs.size());
    std::vector<std::function<double()>> contenders;
    for (std::size_t k = 0; k < programs.size(); ++k) {
        contenders.push_back([&, k] {
            const Shown shown = server.show(programs[k].argv, settle);
            samples.peakKiB[k].push_back(shown.peakKiB);
            return shown.seconds;
        });
    }
    // Caches are warm for all of them before anything counts: fonts, and
    // the visuals that the first GTK program on a display works out (with
    // the OpenGL libraries) and leaves on the root window for the others,
    // as in a desktop session. This process's connection keeps the server
    // from resetting, which would drop them.
    for (const auto& program : programs) {
        server.show(program.argv, settle);
    }
    samples.seconds = bench::alternate(runs, contenders);
    return samples;
}

void report(const Samples& samples, const std::vector<Program>& programs, bool smoke) {
    for (std::size_t k = 1; k < programs.size(); ++k) {
        bench::printRow(bench::compare("2 dialog",
                                       std::string("Uninstall vs ") + programs[k].name +
                                           ", start to window mapped",
                                       samples.seconds[0], samples.seconds[k], bench::formatSeconds,
                                       programs[k].target),
                        smoke);
    }
    for (std::size_t k = 1; k < programs.size(); ++k) {
        bench::printRow(
            bench::compare("2 dialog",
                           std::string("Uninstall vs ") + programs[k].name + ", peak memory",
                           samples.peakKiB[0], samples.peakKiB[k], bench::formatKiB),
            smoke);
    }
}

// The time to the question on a terminal against the time to the dialog.
void compareTerminal(XServer& server, const std::string& uninstall, int runs,
                     std::chrono::milliseconds settle, bool smoke) {
    timeToTerminalQuestion(uninstall); // warm-ups, as for the dialogs
    server.show({uninstall}, settle);
    const auto seconds =
        bench::alternate(runs, {[&] { return timeToTerminalQuestion(uninstall); },
                                [&] { return server.show({uninstall}, settle).seconds; }});
    bench::printRow(bench::compare("8 terminal question",
                                   "Uninstall without a display on a terminal vs its dialog, "
                                   "start to question shown",
                                   seconds[0], seconds[1], bench::formatSeconds, {"<= 0.50", 0.50}),
                    smoke);
}

} // namespace

int main(int argc, char** argv) {
    return bench::runMain("bench-dialog", argc, argv, [](const bench::Options& options) {
        const bool smoke = options.smoke();
        const std::string uninstall = options.required("uninstall");
        const std::string minimal = options.required("minimal");
        const std::string work = options.required("work");
        const int runs = options.runs(1, 15);
        const std::chrono::milliseconds settle(options.number("settle-ms", smoke ? 100 : 300));
        const bool terminal = options.text("compare", "dialog") == "terminal";
        bench::note((terminal ? "terminal question and dialog: " : "dialog: ") +
                    std::to_string(runs) + " runs each after one warm-up run, " +
                    "zh_CN.UTF-8, Xvfb 1280x1024x24, each dialog left up " +
                    std::to_string(settle.count()) + " ms before it is ended");
        stageConfiguration();
        stageDesktopSettings(work);
        XServer server;
        ::setenv("DISPLAY", server.name().c_str(), 1);
        if (terminal) {
            compareTerminal(server, uninstall, runs, settle, smoke);
            return;
        }
        const auto contenders = programs(uninstall, minimal);
        report(measure(server, contenders, runs, settle), contenders, smoke);
    });
}
