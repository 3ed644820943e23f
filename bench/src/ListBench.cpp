// The login-item test and removal over all-users folders of many unrelated
// entries, each a whole process (list-op), against "grep -rlF" of the driver
// bundle path over the same folder. Reports the cost per entry at each size,
// the ratio to grep, and how the cost of one more entry changes as the list
// grows.
//
//   bench-list --list-op PATH --work DIR [--sizes N,N,...] [--runs N] [--smoke]

#include "Measure.h"

#include <cstdlib>
#include <iostream>
#include <sstream>
#include <stdexcept>

namespace {

const std::string kBundle = "/Applications/Zorvane Vyx Drivers/Corvantile.app";

std::vector<long> parseSizes(const std::string& text) {
    std::vector<long> sizes;
    std::istringstream in(text);
    std::string size;
    while (std::getline(in, size, ',')) {
        sizes.push_back(std::stol(size));
    }
    return sizes;
}

// An ordinary autostart entry of some other program.
std::string otherEntry(long index) {
    const std::string name = "helper-" + std::to_string(index);
    return "[Desktop Entry]\nType=Application\nName=Helper " + std::to_string(index) +
           "\nName[de]=Helfer " + std::to_string(index) + "\nComment=Starts " + name +
           " at login\nExec=/usr/bin/" + name + " --autostart\nIcon=" + name +
           "\nTerminal=false\nX-GNOME-Autostart-enabled=true\nNoDisplay=false\n";
}

struct Contender {
    std::string name;
    std::vector<std::string> argv;
};

} // namespace

int main(int argc, char** argv) {
    try {
        const bench::Options options(argc, argv);
        const bool smoke = options.smoke();
        const std::string listOp = options.text("list-op", "");
        const std::string work = options.text("work", "");
        const auto sizes =
            parseSizes(options.text("sizes", smoke ? "10,100,1000" : "1000,10000,100000"));
        const int runs = static_cast<int>(options.number("runs", smoke ? 2 : 9));
        if (listOp.empty() || work.empty() || sizes.empty()) {
            throw std::runtime_error("--list-op, --work and --sizes are needed");
        }
        // The fastest grep: no multibyte handling.
        ::setenv("LC_ALL", "C", 1);

        // Median seconds per contender (test, removal, grep) and size.
        std::vector<std::vector<double>> medians(3);
        for (const long size : sizes) {
            const std::string folder = work + "/autostart-" + std::to_string(size);
            bench::note("login items: " + std::to_string(size) + " entries, " +
                        std::to_string(runs) + " runs each");
            bench::makeFolders(folder);
            for (long i = 0; i < size; ++i) {
                bench::writeFile(folder + "/helper-" + std::to_string(i) + ".desktop",
                                 otherEntry(i));
            }
            bench::syncFileSystem(folder);

            const std::vector<Contender> contenders = {
                {"test", {listOp, "exists", folder, kBundle}},
                {"removal", {listOp, "remove", folder, kBundle}},
                {"grep", {"/bin/grep", "-rlF", "-e", kBundle, folder}},
            };
            std::vector<std::function<double()>> runners;
            for (const auto& contender : contenders) {
                runners.push_back([&contender] {
                    const auto run = bench::runProcess(contender.argv);
                    // Nothing belongs to the bundle: the test and grep find nothing.
                    const int expected = contender.name == "removal" ? 0 : 1;
                    if (run.status != expected) {
                        throw std::runtime_error(contender.name + " exited with " +
                                                 std::to_string(run.status));
                    }
                    return run.seconds;
                });
            }
            const auto samples = bench::alternate(runs, runners);
            for (std::size_t k = 0; k < 3; ++k) {
                medians[k].push_back(bench::median(samples[k]));
            }
            for (std::size_t k = 0; k < 2; ++k) {
                bench::Row row;
                row.item = "4 login items";
                row.figure = contenders[k].name + " vs grep -rlF, " + std::to_string(size) +
                             " entries, per entry";
                row.subject = bench::formatSeconds(medians[k].back() / static_cast<double>(size));
                row.baseline = bench::formatSeconds(medians[2].back() / static_cast<double>(size));
                row.ratio = bench::pairedRatio(samples[k], samples[2]);
                row.spread = bench::pairSpread(samples[k], samples[2]);
                row.target = "<= 2";
                row.limit = 2;
                bench::printRow(row, smoke);
            }
            bench::removeTree(folder);
        }

        // Linear means that one more entry costs as much in a large list as in
        // a small one. The cost of one more entry between the two largest
        // sizes over that between the two smallest (the fixed cost of a process
        // drops out) is that growth; the file system's own growth, which grep
        // shows, is the baseline.
        if (sizes.size() >= 3) {
            const std::size_t last = sizes.size() - 1;
            const auto growth = [&](std::size_t k) {
                const auto marginal = [&](std::size_t from, std::size_t to) {
                    return (medians[k][to] - medians[k][from]) /
                           static_cast<double>(sizes[to] - sizes[from]);
                };
                return marginal(last - 1, last) / marginal(0, 1);
            };
            const std::string range = std::to_string(sizes[last - 1]) + "→" +
                                      std::to_string(sizes[last]) + " over " +
                                      std::to_string(sizes[0]) + "→" + std::to_string(sizes[1]);
            const char* names[] = {"test", "removal"};
            for (std::size_t k = 0; k < 2; ++k) {
                bench::Row row;
                row.item = "4 login items";
                row.figure = std::string(names[k]) +
                             " vs grep, growth of the cost of one more entry, " + range;
                row.subject = bench::formatFixed(growth(k), 3);
                row.baseline = bench::formatFixed(growth(2), 3);
                row.ratio = growth(k) / growth(2);
                row.target = "<= 1.25 (linear)";
                row.limit = 1.25;
                bench::printRow(row, smoke);
            }
        }
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "bench-list: " << error.what() << std::endl;
        return 1;
    }
}
