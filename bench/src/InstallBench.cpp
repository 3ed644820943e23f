// The install program as a whole process against coreutils "install -m 0644"
// of a prepared copy of the entry that it writes, into the same all-users
// folder. Runs as root inside a private mount namespace (bench/run).
//
//   bench-install --program PATH --work DIR [--others N] [--runs N] [--smoke]

#include "bench/src/Measure.h"

#include <stdexcept>

namespace {

const std::string kBundle = "/Applications/Zorvane Vyx Drivers/Corvantile.app";
const std::string kGlobalFolder = "/etc/xdg/autostart";
const std::string kEntry = kGlobalFolder + "/Corvantile.desktop";

// Five entries of other programs in the folder, and the entry that the
// program writes, copied once for the baseline; the prepared copy's path.
std::string stage(const std::string& program, const std::string& work, long others) {
    if (!bench::exists(kBundle + "/AppRun")) {
        throw std::runtime_error("no install folder with the driver at " + kBundle);
    }
    bench::makeFolders(kGlobalFolder);
    bench::clearFolder(kGlobalFolder);
    for (long i = 0; i < others; ++i) {
        const std::string name = "other-" + std::to_string(i);
        bench::writeFile(kGlobalFolder + "/" + name + ".desktop",
                         "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=/usr/bin/" +
                             name + " --background\nTerminal=false\n");
    }
    if (bench::runProcess({program}).status != 0 || !bench::exists(kEntry)) {
        throw std::runtime_error("install made no entry " + kEntry);
    }
    const std::string prepared = work + "/Corvantile.desktop";
    bench::makeFolders(work);
    bench::writeFile(prepared, bench::readFile(kEntry));
    return prepared;
}

// The seconds of one process that must make the entry.
double timeEntryMade(const std::vector<std::string>& argv) {
    const auto run = bench::runProcess(argv);
    if (run.status != 0 || !bench::exists(kEntry)) {
        throw std::runtime_error("no entry was made");
    }
    return run.seconds;
}

std::vector<std::vector<double>> measure(const std::string& program, const std::string& prepared,
                                         int runs) {
    const auto prepare = [](std::size_t) {
        bench::removeTree(kEntry);
        bench::syncFileSystem(kGlobalFolder);
    };
    const auto samples = bench::alternate(
        runs,
        {[&] { return timeEntryMade({program}); },
         [&] {
             return timeEntryMade({"/usr/bin/install", "-m", "0644", prepared, kEntry});
         }},
        prepare);
    bench::removeTree(kEntry);
    return samples;
}

} // namespace

int main(int argc, char** argv) {
    return bench::runMain("bench-install", argc, argv, [](const bench::Options& options) {
        const std::string program = options.required("program");
        const std::string work = options.required("work");
        const long others = options.number("others", 5);
        const int runs = options.runs(2, 31);
        bench::note("install: " + std::to_string(runs) + " runs each, " + std::to_string(others) +
                    " other entries in the folder");
        const std::string prepared = stage(program, work, others);
        const auto samples = measure(program, prepared, runs);
        bench::printRow(
            bench::compare("3 install", "install (whole process) vs install -m 0644, time",
                           samples[0], samples[1], bench::formatSeconds, {"<= 1.5", 1.5}),
            options.smoke());
    });
}
