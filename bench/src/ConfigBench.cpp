// The configuration store's open and readInt on a large configuration against
// TinyXML's own load of the same file, each run in a fresh process of the same
// program (config-load), so that both start from the same libraries.
//
//   bench-config --config-load PATH --work DIR [--keys N] [--runs N] [--smoke]

#include "bench/src/Measure.h"
#include "config/ConfigFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <map>
#include <sstream>
#include <stdexcept>

namespace {

constexpr int kDriverPid = 4242;
constexpr long kKeysPerSection = 1000;

// A configuration of `keys` keys in sections of a thousand, two attributes
// each; the driver's section comes last and its Pid key is the last key, so
// that the lookup walks as far as it can.
std::string configuration(long keys) {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Config>\n";
    long written = 0;
    for (long section = 0; written < keys - 1; ++section) {
        const std::string name = "Section" + std::to_string(section);
        text += "  <" + name + ">\n";
        for (long k = 0; k < kKeysPerSection && written < keys - 1; ++k, ++written) {
            text += "    <Key" + std::to_string(k) + " Value=\"" + std::to_string(written * 7) +
                    "\" Position=\"(" + std::to_string(k) + "," + std::to_string(section) +
                    ")\"/>\n";
        }
        text += "  </" + name + ">\n";
    }
    text += "  <Global>\n    <Pid BoardSer=\"" + std::to_string(kDriverPid) +
            "\"/>\n  </Global>\n</Config>\n";
    return text;
}

struct Load {
    double seconds = 0; // the load alone, timed inside the process
    double peakKiB = 0; // the peak of the resident set during the load, above `before`
    double processSeconds = 0;
    double processPeakKiB = 0;
};

Load runLoad(const std::string& program, const std::string& mode, const std::string& file) {
    std::string output;
    const auto run = bench::runProcess({program, mode, file}, false, &output);
    std::map<std::string, std::string> values;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        const auto equals = line.find('=');
        if (equals != std::string::npos) {
            values[line.substr(0, equals)] = line.substr(equals + 1);
        }
    }
    if (run.status != 0 || values.count("seconds") == 0 ||
        (mode == "store" && values["pid"] != std::to_string(kDriverPid))) {
        throw std::runtime_error(mode + " did not load the configuration");
    }
    Load load;
    load.seconds = std::stod(values["seconds"]);
    load.peakKiB = std::stod(values["peak"]) - std::stod(values["before"]);
    load.processSeconds = run.seconds;
    load.processPeakKiB = static_cast<double>(run.peakRssKiB);
    return load;
}

// Writes the most keys up to `wantedKeys` that fit under the store's size
// limit into `file`; how many. The text is made in a child process: a child
// started later would count this process's peak memory as its own (it is
// taken over into the child at exec).
long stage(const std::string& file, long wantedKeys) {
    const pid_t maker = ::fork();
    if (maker == 0) {
        long keys = wantedKeys;
        std::string text = configuration(keys);
        while (text.size() > kMaxConfigFileBytes) {
            keys = static_cast<long>(static_cast<double>(keys) * 0.98 *
                                     static_cast<double>(kMaxConfigFileBytes) /
                                     static_cast<double>(text.size()));
            text = configuration(keys);
        }
        bench::writeFile(file, text);
        bench::writeFile(file + ".keys", std::to_string(keys));
        std::_Exit(0);
    }
    if (maker < 0 || bench::waitProcess(maker).status != 0) {
        throw std::runtime_error("cannot write the configuration");
    }
    return std::stol(bench::readFile(file + ".keys"));
}

// The loads of the store (0) and of the library (1), alternating.
std::array<std::vector<Load>, 2> measure(const std::string& program, const std::string& file,
                                         int runs) {
    std::array<std::vector<Load>, 2> loads;
    const auto load = [&](std::size_t k, const char* mode) {
        loads[k].push_back(runLoad(program, mode, file));
        return loads[k].back().seconds;
    };
    bench::alternate(runs, {[&] { return load(0, "store"); }, [&] { return load(1, "library"); }});
    return loads;
}

std::vector<double> field(const std::vector<Load>& loads, double Load::*member) {
    std::vector<double> values;
    for (const auto& load : loads) {
        values.push_back(load.*member);
    }
    return values;
}

void report(const std::array<std::vector<Load>, 2>& loads, long keys, long wantedKeys, bool smoke) {
    std::string size = std::to_string(keys) + " keys";
    if (keys < wantedKeys) {
        size += " (the store's limit of " +
                bench::formatKiB(static_cast<double>(kMaxConfigFileBytes) / 1024) + "; " +
                std::to_string(wantedKeys) + " asked)";
    }
    struct Figure {
        const char* what;
        double Load::*member;
        bool memory;
        double limit;
    };
    const Figure figures[] = {
        {"time of the load", &Load::seconds, false, 1.05},
        {"peak memory of the load", &Load::peakKiB, true, 1.05},
        {"whole process, time", &Load::processSeconds, false, 0},
        {"whole process, peak memory", &Load::processPeakKiB, true, 0},
    };
    for (const auto& figure : figures) {
        const bench::Target target =
            figure.limit > 0
                ? bench::Target{"<= " + bench::formatFixed(figure.limit, 2), figure.limit}
                : bench::Target{};
        bench::printRow(
            bench::compare("5 configuration store",
                           std::string("open+readInt vs TiXmlDocument::LoadFile, ") + size + ", " +
                               figure.what,
                           field(loads[0], figure.member), field(loads[1], figure.member),
                           figure.memory ? bench::formatKiB : bench::formatSeconds, target),
            smoke);
    }
}

} // namespace

int main(int argc, char** argv) {
    return bench::runMain("bench-config", argc, argv, [](const bench::Options& options) {
        const bool smoke = options.smoke();
        const std::string program = options.required("config-load");
        const std::string work = options.required("work");
        const long wantedKeys = options.number("keys", smoke ? 1000 : 1000000);
        const int runs = options.runs(2, 21);
        const std::string file = work + "/config.xml";
        bench::makeFolders(work);
        const long keys = stage(file, wantedKeys);
        struct stat info {};
        ::stat(file.c_str(), &info);
        bench::note("configuration store: " + std::to_string(keys) + " keys, " +
                    bench::formatKiB(static_cast<double>(info.st_size) / 1024) + ", " +
                    std::to_string(runs) + " runs each");
        report(measure(program, file, runs), keys, wantedKeys, smoke);
    });
}
