// The uninstall run on a large install folder against plain "rm -rf" of an
// identical tree at the same place. Runs as root inside a private mount
// namespace (bench/run), where /Applications, /etc/xdg/autostart and HOME are
// throw-away folders and the install folder is there as the install rules lay
// it out; a copy of it in the work folder stands in for it between rounds.
//
//   bench-uninstall --work DIR [--folders N] [--files-per-folder N] [--runs N] [--smoke]

#include "AppController.h"
#include "DriverPaths.h"
#include "Measure.h"

#include <cstdlib>
#include <iostream>
#include <stdexcept>

namespace {

const std::string kFolder = DriverPaths::kInstallFolder;
const std::string kBundle = DriverPaths::kDriverBundle;
const std::string kGlobalFolder = "/etc/xdg/autostart";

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

} // namespace

int main(int argc, char** argv) {
    try {
        const bench::Options options(argc, argv);
        const bool smoke = options.smoke();
        const long folders = options.number("folders", smoke ? 20 : 2000);
        const long filesPerFolder = options.number("files-per-folder", 10);
        const int runs = static_cast<int>(options.number("runs", smoke ? 2 : 11));
        const long files = folders * filesPerFolder;
        const std::string workFolder = options.text("work", "");
        if (workFolder.empty() || !bench::exists(kBundle + "/AppRun")) {
            throw std::runtime_error("--work and an install folder at " + kFolder + " are needed");
        }
        const std::string package = workFolder + "/package";
        copyTree(kFolder, package);

        bench::note("uninstall run: " + std::to_string(files) + " files in " +
                    std::to_string(folders) + " folders, " + std::to_string(runs) + " runs each");
        const auto prepare = [&](std::size_t) {
            bench::removeTree(kFolder);
            stageInstallFolder(package, folders, filesPerFolder);
            stageLoginItemsAndPreferences();
            bench::syncFileSystem(kFolder);
            bench::syncFileSystem(kGlobalFolder);
            bench::syncFileSystem(userFolder());
        };
        // Wall time, and the processor time of all the work (the run's own and
        // that of the rm it starts), which waits for the disk do not blur.
        std::vector<double> cpu[2];
        const auto uninstallRun = [&cpu] {
            AppController controller;
            const double cpuBefore = bench::cpuSecondsSoFar();
            const double start = bench::now();
            const UninstallOutcome outcome = controller.UninstallProgress(0);
            const double seconds = bench::now() - start;
            cpu[0].push_back(bench::cpuSecondsSoFar() - cpuBefore);
            if (!outcome.complete()) {
                throw std::runtime_error("the uninstall run left something behind");
            }
            return seconds;
        };
        const auto removeTool = [&cpu] {
            const auto run = bench::runProcess({"/bin/rm", "-rf", kFolder});
            if (run.status != 0 || bench::exists(kFolder)) {
                throw std::runtime_error("rm -rf failed");
            }
            cpu[1].push_back(run.cpuSeconds);
            return run.seconds;
        };
        const auto samples = bench::alternate(runs, {uninstallRun, removeTool}, prepare);
        bench::removeTree(kFolder);

        const std::string size =
            std::to_string(files) + " files in " + std::to_string(folders) + " folders";
        bench::Row row;
        row.item = "1 uninstall run";
        row.figure = "UninstallProgress vs rm -rf, " + size + ", time";
        row.subject = bench::formatSeconds(bench::median(samples[0]));
        row.baseline = bench::formatSeconds(bench::median(samples[1]));
        row.ratio = bench::pairedRatio(samples[0], samples[1]);
        row.spread = bench::pairSpread(samples[0], samples[1]);
        row.target = "<= 1.05";
        row.limit = 1.05;
        bench::printRow(row, smoke);

        bench::Row work;
        work.item = "1 uninstall run";
        work.figure = "UninstallProgress vs rm -rf, " + size + ", processor time";
        work.subject = bench::formatSeconds(bench::median(cpu[0]));
        work.baseline = bench::formatSeconds(bench::median(cpu[1]));
        work.ratio = bench::pairedRatio(cpu[0], cpu[1]);
        work.spread = bench::pairSpread(cpu[0], cpu[1]);
        bench::printRow(work, smoke);
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "bench-uninstall: " << error.what() << std::endl;
        return 1;
    }
}
