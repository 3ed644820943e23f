// The login-item test and removal over all-users folders of many unrelated
// entries, each a whole process (list-op), against "grep -rlF" of the driver
// bundle path over the same folder. Reports the cost per entry at each size,
// the ratio to grep, and how the cost of one more entry changes as the list
// grows.
//
//   bench-list --list-op PATH --work DIR [--sizes N,N,...] [--runs N] [--smoke]

#include "bench/src/Measure.h"

#include <cstdlib>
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
    int expectedStatus; // nothing belongs to the bundle: the test and grep find nothing
};

// A folder of `size` entries of other programs, written out; its path.
std::string stage(const std::string& work, long size) {
    const std::string folder = work + "/autostart-" + std::to_string(size);
    bench::makeFolders(folder);
    for (long i = 0; i < size; ++i) {
        bench::writeFile(folder + "/helper-" + std::to_string(i) + ".desktop", otherEntry(i));
    }
    bench::syncFileSystem(folder);
    return folder;
}

// The samples of the test, the removal and grep (in that order) over `folder`.
std::vector<std::vector<double>> measure(const std::string& listOp, const std::string& folder,
                                         int runs) {
    const std::vector<Contender> contenders = {
        {"test", {listOp, "exists", folder, kBundle}, 1},
        {"removal", {listOp, "remove", folder, kBundle}, 0},
        {"grep", {"/bin/grep", "-rlF", "-e", kBundle, folder}, 1},
    };
    std::vector<std::function<double()>> runners;
    for (const auto& contender : contenders) {
        runners.push_back([&contender] {
            const auto run = bench::runProcess(contender.argv);
            if (run.status != contender.expectedStatus) {
                throw std::runtime_error(contender.name + " exited with " +
                                         std::to_string(run.status));
            }
            return run.seconds;
        });
    }
    return bench::alternate(runs, runners);
}

const char* const kNames[] = {"test", "removal"};

void reportSize(const std::vector<std::vector<double>>& samples, long size, bool smoke) {
    const auto perEntry = [size](double seconds) {
        return bench::formatSeconds(seconds / static_cast<double>(size));
    };
    for (std::size_t k = 0; k < 2; ++k) {
        bench::printRow(bench::compare("4 login items",
                                       std::string(kNames[k]) + " vs grep -rlF, " +
                                           std::to_string(size) + " entries, per entry",
                                       samples[k], samples[2], perEntry, {"<= 2", 2}),
                        smoke);
    }
}

// Linear means that one more entry costs as much in a large list as in a
// small one. The cost of one more entry between the two largest sizes over
// that between the two smallest (the fixed cost of a process drops out) is
// that growth; the file system's own growth, which grep shows, is the baseline.
void reportGrowth(const std::vector<std::vector<double>>& medians, const std::vector<long>& sizes,
                  bool smoke) {
    const std::size_t last = sizes.size() - 1;
    const auto growth = [&](std::size_t k) {
        const auto marginal = [&](std::size_t from, std::size_t to) {
            return (medians[k][to] - medians[k][from]) /
                   static_cast<double>(sizes[to] - sizes[from]);
        };
        return marginal(last - 1, last) / marginal(0, 1);
    };
    const std::string range = std::to_string(sizes[last - 1]) + "→" + std::to_string(sizes[last]) +
                              " over " + std::to_string(sizes[0]) + "→" + std::to_string(sizes[1]);
    for (std::size_t k = 0; k < 2; ++k) {
        bench::Row row;
        row.item = "4 login items";
        row.figure =
            std::string(kNames[k]) + " vs grep, growth of the cost of one more entry, " + range;
        row.subject = bench::formatFixed(growth(k), 3);
        row.baseline = bench::formatFixed(growth(2), 3);
        row.ratio = growth(k) / growth(2);
        row.target = "<= 1.25 (linear)";
        row.limit = 1.25;
        bench::printRow(row, smoke);
    }
}

} // namespace

int main(int argc, char** argv) {
    return bench::runMain("bench-list", argc, argv, [](const bench::Options& options) {
        const bool smoke = options.smoke();
        const std::string listOp = options.required("list-op");
        const std::string work = options.required("work");
        const auto sizes =
            parseSizes(options.text("sizes", smoke ? "10,100,1000" : "1000,10000,100000"));
        const int runs = options.runs(2, 9);
        if (sizes.empty()) {
            throw std::runtime_error("--sizes names no size");
        }
        // The fastest grep: no multibyte handling.
        ::setenv("LC_ALL", "C", 1);
        // Median seconds per contender (test, removal, grep) and size.
        std::vector<std::vector<double>> medians(3);
        for (const long size : sizes) {
            bench::note("login items: " + std::to_string(size) + " entries, " +
                        std::to_string(runs) + " runs each");
            const std::string folder = stage(work, size);
            const auto samples = measure(listOp, folder, runs);
            for (std::size_t k = 0; k < 3; ++k) {
                medians[k].push_back(bench::median(samples[k]));
            }
            reportSize(samples, size, smoke);
            bench::removeTree(folder);
        }
        if (sizes.size() >= 3) {
            reportGrowth(medians, sizes, smoke);
        }
    });
}
