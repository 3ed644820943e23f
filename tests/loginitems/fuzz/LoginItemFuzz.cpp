// Fuzz entry: any bytes as an all-users autostart entry, judged by the product
// (the list's snapshot and loginItemBelongsTo for the driver's bundle) and by
// the real consumers (systemd's autostart generator with its units run, and
// GLib's `gio launch` unless GLib reads Hidden=true, which the GNOME session
// passes over), run as nobody from the home folder in the sandbox
// that fuzz/replay sets up. It aborts on a disagreement: a consumer starts
// the driver and the product does not count the entry, or the product counts
// it while no consumer starts the driver and one starts another program
// beside it.

#include "driver/DriverPaths.h"
#include "loginitems/LoginItems.h"
#include "loginitems/SharedFileList.h"

#include <glib.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

// What a consumer's programs may take before they are stopped; a program
// still running by then has not started the driver, as far as this run knows.
constexpr auto kPatience = std::chrono::seconds(5);

const std::string& work() {
    static const std::string folder = [] {
        const char* path = std::getenv("FUZZ_WORK");
        if (path == nullptr || ::access(DriverPaths::kDriverBundle, F_OK) != 0) {
            std::fprintf(stderr, "run this through fuzz/replay, in the sandbox\n");
            std::exit(2);
        }
        // Every program left behind by a consumer comes to this process.
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
        return std::string(path);
    }();
    return folder;
}

std::string entryPath() {
    return work() + "/xdg/autostart/entry.desktop";
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

bool noted(const std::string& record) {
    std::ifstream in(work() + "/" + record);
    return in.peek() != std::ifstream::traits_type::eof();
}

// This process's children, by /proc: the consumers and what they left behind.
std::vector<pid_t> children() {
    std::ifstream in("/proc/self/task/" + std::to_string(::getpid()) + "/children");
    std::vector<pid_t> pids;
    for (pid_t pid = 0; in >> pid;) {
        pids.push_back(pid);
    }
    return pids;
}

// Waits for every child to end, and stops those still running at the end of
// the patience.
void waitForAll() {
    const auto end = std::chrono::steady_clock::now() + kPatience;
    for (;;) {
        const pid_t pid = ::waitpid(-1, nullptr, WNOHANG);
        if (pid < 0) {
            return;
        }
        if (pid == 0 && std::chrono::steady_clock::now() > end) {
            for (const pid_t child : children()) {
                ::kill(child, SIGKILL);
            }
        } else if (pid == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
}

// Runs one consumer as nobody, and waits for all that it started.
void runConsumer(const char* name) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("WORK", work().c_str(), 1);
        ::setenv("ENTRY", entryPath().c_str(), 1);
        const std::string script = work() + "/consumers.sh";
        ::execl("/usr/bin/setpriv", "setpriv", "--reuid=nobody", "--regid=nogroup",
                "--clear-groups", "--", "/bin/sh", script.c_str(), name, nullptr);
        ::_exit(127);
    }
    if (pid > 0) {
        waitForAll();
    }
}

struct Outcome {
    bool driver = false; // the driver was started
    bool other = false;  // a program beside the bundle was started
};

Outcome judge(const char* consumer) {
    writeFile(work() + "/driver-started", "");
    writeFile(work() + "/other-started", "");
    runConsumer(consumer);
    return Outcome{noted("driver-started"), noted("other-started")};
}

// Whether the GNOME session passes the entry over, as GLib reads it.
bool hiddenForGlib() {
    GKeyFile* file = g_key_file_new();
    const bool hidden =
        g_key_file_load_from_file(file, entryPath().c_str(), G_KEY_FILE_NONE, nullptr) &&
        g_key_file_get_boolean(file, "Desktop Entry", "Hidden", nullptr);
    g_key_file_free(file);
    return hidden;
}

bool productCounts() {
    const auto list =
        openLoginItemList(kLSSharedFileListGlobalLoginItems, work() + "/xdg/autostart");
    for (const auto& item : LSSharedFileListCopySnapshot(list)) {
        if (loginItemBelongsTo(item, DriverPaths::kDriverBundle)) {
            return true;
        }
    }
    return false;
}

void report(const char* what, const std::string& bytes) {
    std::fprintf(stderr, "login-item fuzz disagreement: %s; the entry:\n", what);
    std::fwrite(bytes.data(), 1, bytes.size(), stderr);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    writeFile(entryPath(), bytes);
    ::chmod(entryPath().c_str(), 0644);
    const bool counts = productCounts();
    const Outcome generator = judge("generator");
    const Outcome gio = hiddenForGlib() ? Outcome{} : judge("gio");
    const bool started = generator.driver || gio.driver;
    if (started && !counts) {
        report("a consumer starts the driver, the product does not count the entry", bytes);
    }
    if (counts && !started && (generator.other || gio.other)) {
        report("the product counts an entry that starts another program", bytes);
    }
    return 0;
}
