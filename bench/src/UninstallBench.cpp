// The uninstall run on a large install folder against plain "rm -rf" of an
// identical tree at the same place. Runs as root inside a private mount
// namespace (bench/run), where /Applications, /etc/xdg/autostart and HOME are
// throw-away folders and the install folder is there as the install rules lay
// it out; a copy of it in the work folder stands in for it between rounds.
// With --headless the subject is the program "Uninstall --yes" as a whole
// process instead of the run called in this one.
//
//   bench-uninstall --work DIR [--headless PATH] [--folders N] [--files-per-folder N]
//                   [--runs N] [--smoke]

#include "Uninstall/run/AppController.h"
#include "bench/src/Measure.h"
#include "driver/DriverPaths.h"

#include <signal.h>

#include <cstdlib>
#include <stdexcept>

namespace {

const std::string kFolder = DriverPaths::kInstallFolder;
const std::string kBundle = DriverPaths::kDriverBundle;
const std::string kGlobalFolder = "/etc/xdg/autostart";
const std::string kDriver = kBundle + "/AppRun";

std::string userFolder() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    if (config != nullptr && config[0] == '/') {
        return std::string(config) + "/autostart";
    }
    return std::string(home != nullptr ? home : "/nonexistent") + "/.config/autostart";
}

std::string preferencesFile() {
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : "/nonexistent") +
           "/Library/Preferences/com.Zorvane.Position.plist";
}

std::string entry(const std::string& name, const std::string& program) {
    return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=\"" + program +
           "\"\nTerminal=false\n";
}

// Some bytes of a size that varies from file to file, between 64 bytes and 4 KiB.
std::string content(unsigned index) {
    const unsigned size = 64 + (index * 2654435761u) % 4033;
    return std::string(size, static_cast<char>('a' + index % 26));
}

void copyTree(const std::string& from, const std::string& to) {
    if (bench::runProcess({"/bin/cp", "-a", from, to}).status != 0) {
        throw std::runtime_error("cannot copy " + from + " to " + to);
    }
}

// The install folder: the package's files, the configuration file and
// `folders` resource folders of `filesPerFolder` files each, grouped fifty to
// a parent folder in the bundle (the parents count among the folders).
void stageInstallFolder(const std::string& package, long folders, long filesPerFolder) {
    copyTree(package, kFolder);
    bench::makeFolders(kFolder + "/Config");
    bench::writeFile(kFolder + "/Config/config.xml",
                     "<Config><Global><Pid BoardSer=\"0\"/></Global></Config>\n");
    unsigned fileIndex = 0;
    std::string parent;
    for (long made = 0, item = 0; made < folders; ++item) {
        if (item % 50 == 0) {
            parent = kBundle + "/Contents/Resources/group-" + std::to_string(item / 50);
            bench::makeFolders(parent);
            if (++made == folders) {
                break;
            }
        }
        const std::string folder = parent + "/item-" + std::to_string(item);
        bench::makeFolders(folder);
        ++made;
        for (long k = 0; k < filesPerFolder; ++k, ++fileIndex) {
            bench::writeFile(folder + "/file-" + std::to_string(k), content(fileIndex));
        }
    }
}

// The driver's items and some of others, in both lists, and the preferences file.
void stageLoginItemsAndPreferences() {
    bench::makeFolders(kGlobalFolder);
    bench::clearFolder(kGlobalFolder);
    bench::writeFile(kGlobalFolder + "/Corvantile.desktop",
                     entry("Corvantile", kBundle + "/AppRun"));
    bench::writeFile(kGlobalFolder + "/corvantile-tray.desktop",
                     entry("Tray", kBundle + "/Contents/tray"));
    for (const char* other : {"mail", "backup", "chat"}) {
        bench::writeFile(kGlobalFolder + "/" + other + ".desktop",
                         entry(other, std::string("/usr/bin/") + other));
    }
    const std::string user = userFolder();
    bench::removeTree(user);
    bench::makeFolders(user);
    bench::writeFile(user + "/zorvane.desktop", entry("Zorvane Vyx", kBundle + "/AppRun"));
    bench::writeFile(user + "/notes.desktop", entry("Notes", "/usr/bin/notes"));
    bench::writeFile(user + "/clock.desktop", entry("Clock", "/usr/bin/clock"));
    const std::string preferences = preferencesFile();
    bench::makeFolders(preferences.substr(0, preferences.rfind('/')));
    bench::writeFile(preferences, "<plist/>\n");
}

struct Sizes {
    long folders = 0;
    long filesPerFolder = 0;

    long files() const { return folders * filesPerFolder; }
    std::string text() const {
        return std::to_string(files()) + " files in " + std::to_string(folders) + " folders";
    }
};

// Wall time and the processor time of all the work (the run's own and that of
// the rm it starts), which waits for the disk do not blur: subject, baseline.
struct Samples {
    std::vector<double> seconds[2];
    std::vector<double> cpu[2];
};

double timeUninstallRun(std::vector<double>& cpu) {
    AppController controller;
    const double cpuBefore = bench::cpuSecondsSoFar();
    const double start = bench::now();
    const UninstallOutcome outcome = controller.UninstallProgress(0);
    const double seconds = bench::now() - start;
    cpu.push_back(bench::cpuSecondsSoFar() - cpuBefore);
    if (!outcome.complete()) {
        throw std::runtime_error("the uninstall run left something behind");
    }
    return seconds;
}

double timeHeadlessProgram(const std::string& program, std::vector<double>& cpu) {
    const auto run = bench::runProcess({program, "--yes"});
    if (run.status != 0) {
        throw std::runtime_error(program + " --yes left something behind");
    }
    cpu.push_back(run.cpuSeconds);
    return run.seconds;
}

double timeRemoveTool(std::vector<double>& cpu) {
    const auto run = bench::runProcess({"/bin/rm", "-rf", kFolder});
    if (run.status != 0 || bench::exists(kFolder)) {
        throw std::runtime_error("rm -rf failed");
    }
    cpu.push_back(run.cpuSeconds);
    return run.seconds;
}

// Each round on a tree made afresh from `package` and written out; the
// subject is the run in this process, or the program `headless` when named.
// With `withDriver` one driver that ends at once on SIGINT runs from the
// bundle when each measurement starts (the run stops it; after rm it is
// stopped untimed).
Samples measure(const std::string& package, const Sizes& sizes, int runs,
                const std::string& headless, bool withDriver) {
    pid_t driver = -1;
    const auto endDriver = [&] {
        if (driver > 0) {
            ::kill(driver, SIGINT);
            bench::waitProcess(driver);
            driver = -1;
        }
    };
    const auto prepare = [&](std::size_t) {
        endDriver();
        bench::removeTree(kFolder);
        stageInstallFolder(package, sizes.folders, sizes.filesPerFolder);
        stageLoginItemsAndPreferences();
        bench::syncFileSystem(kFolder);
        bench::syncFileSystem(kGlobalFolder);
        bench::syncFileSystem(userFolder());
        if (withDriver) {
            driver = bench::startRunning(kDriver, 1).front();
        }
    };
    Samples samples;
    const auto subject = [&] {
        return headless.empty() ? timeUninstallRun(samples.cpu[0])
                                : timeHeadlessProgram(headless, samples.cpu[0]);
    };
    const auto times =
        bench::alternate(runs, {subject, [&] { return timeRemoveTool(samples.cpu[1]); }}, prepare);
    endDriver();
    bench::removeTree(kFolder);
    samples.seconds[0] = times[0];
    samples.seconds[1] = times[1];
    return samples;
}

void report(const Samples& samples, const std::string& figure, bool headless, bool smoke) {
    const std::string item = headless ? "7 headless uninstall" : "1 uninstall run";
    const bench::Target time =
        headless ? bench::Target{"<= 1.10", 1.10} : bench::Target{"<= 1.05", 1.05};
    const bench::Target processorTime =
        headless ? bench::Target{"<= 1.20", 1.20} : bench::Target{"<= 1.10", 1.10};
    bench::printRow(bench::compare(item, figure + ", time", samples.seconds[0], samples.seconds[1],
                                   bench::formatSeconds, time),
                    smoke);
    bench::printRow(bench::compare(item, figure + ", processor time", samples.cpu[0],
                                   samples.cpu[1], bench::formatSeconds, processorTime),
                    smoke);
}

} // namespace

int main(int argc, char** argv) {
    return bench::runMain("bench-uninstall", argc, argv, [](const bench::Options& options) {
        const bool smoke = options.smoke();
        const Sizes sizes{options.number("folders", smoke ? 20 : 2000),
                          options.number("files-per-folder", 10)};
        const int runs = options.runs(2, 11);
        const std::string package = options.required("work") + "/package";
        const std::string headless = options.text("headless", "");
        if (!bench::exists(kBundle + "/AppRun")) {
            throw std::runtime_error("an install folder at " + kFolder + " is needed");
        }
        copyTree(kFolder, package);
        bench::note((headless.empty() ? "uninstall run: " : "Uninstall --yes: ") + sizes.text() +
                    ", " + std::to_string(runs) + " runs each");
        const bool isHeadless = !headless.empty();
        const std::string subject =
            isHeadless ? "Uninstall --yes (process) vs rm -rf, " : "UninstallProgress vs rm -rf, ";
        report(measure(package, sizes, runs, headless, false), subject + sizes.text(), isHeadless,
               smoke);
        if (!isHeadless) {
            report(measure(package, sizes, runs, headless, true),
                   subject + sizes.text() + ", one driver running", isHeadless, smoke);
        }
    });
}
