// The install program as a whole process against coreutils "install -m 0644"
// of a prepared copy of the entry that it writes, into the same all-users
// folder. Runs as root inside a private mount namespace (bench/run).
//
//   bench-install --program PATH --work DIR [--others N] [--runs N] [--smoke]

#include "Measure.h"

#include <iostream>
#include <stdexcept>

namespace {

const std::string kBundle = "/Applications/Zorvane Vyx Drivers/Corvantile.app";
const std::string kGlobalFolder = "/etc/xdg/autostart";
const std::string kEntry = kGlobalFolder + "/Corvantile.desktop";

} // namespace

int main(int argc, char** argv) {
    try {
        const bench::Options options(argc, argv);
        const bool smoke = options.smoke();
        const std::string program = options.text("program", "");
        const std::string work = options.text("work", "");
        const long others = options.number("others", 5);
        const int runs = static_cast<int>(options.number("runs", smoke ? 2 : 31));
        if (program.empty() || work.empty()) {
            throw std::runtime_error("--program and --work are needed");
        }
        bench::note("install: " + std::to_string(runs) + " runs each, " + std::to_string(others) +
                    " other entries in the folder");

        if (!bench::exists(kBundle + "/AppRun")) {
            throw std::runtime_error("no install folder with the driver at " + kBundle);
        }
        bench::makeFolders(kGlobalFolder);
        bench::clearFolder(kGlobalFolder);
        for (long i = 0; i < others; ++i) {
            const std::string name = "other-" + std::to_string(i);
            bench::writeFile(kGlobalFolder + "/" + name + ".desktop",
                             "[Desktop Entry]\nType=Application\nName=" + name +
                                 "\nExec=/usr/bin/" + name + " --background\nTerminal=false\n");
        }

        // The entry that the program writes, prepared once for the baseline.
        if (bench::runProcess({program}).status != 0 || !bench::exists(kEntry)) {
            throw std::runtime_error("install made no entry " + kEntry);
        }
        const std::string prepared = work + "/Corvantile.desktop";
        bench::makeFolders(work);
        bench::writeFile(prepared, bench::readFile(kEntry));

        const auto prepare = [](std::size_t) {
            bench::removeTree(kEntry);
            bench::syncFileSystem(kGlobalFolder);
        };
        const auto check = [](const bench::ProcessRun& run) {
            if (run.status != 0 || !bench::exists(kEntry)) {
                throw std::runtime_error("no entry was made");
            }
        };
        const auto installProgram = [&program, &check] {
            const auto run = bench::runProcess({program});
            check(run);
            return run.seconds;
        };
        const auto coreutilsInstall = [&prepared, &check] {
            const auto run =
                bench::runProcess({"/usr/bin/install", "-m", "0644", prepared, kEntry});
            check(run);
            return run.seconds;
        };
        const auto samples = bench::alternate(runs, {installProgram, coreutilsInstall}, prepare);
        bench::removeTree(kEntry);

        bench::Row row;
        row.item = "3 install";
        row.figure = "install (whole process) vs install -m 0644, time";
        const double subject = bench::median(samples[0]);
        const double baseline = bench::median(samples[1]);
        row.subject = bench::formatSeconds(subject);
        row.baseline = bench::formatSeconds(baseline);
        row.ratio = bench::pairedRatio(samples[0], samples[1]);
        row.spread = bench::pairSpread(samples[0], samples[1]);
        row.target = "<= 1.5";
        row.limit = 1.5;
        bench::printRow(row, smoke);

        return 0;
    } catch (const std::exception& error) {
        std::cerr << "bench-install: " << error.what() << std::endl;
        return 1;
    }
}
