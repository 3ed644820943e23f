/*
 * Starts and reaps child processes, times them, and turns the timings into tab-separated rows on
 * stdout. A benchmark hands its body to runMain, which parses the options and turns exceptions
 * into exit status 1. The body passes closures to alternate, which returns one list of samples per
 * contender, ordered by round. compare relies on that order: it pairs the samples of equal index,
 * so the lists must not be sorted or filtered on the way. printRow then judges the resulting ratio
 * against the target's limit.
 */
#include "bench/src/Measure.h"

#include "posix/Descriptor.h"
#include "posix/Files.h"
#include "posix/Spawn.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace bench {
namespace {

double seconds(const timeval& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) * 1e-6;
}

} // namespace

// Counts from an arbitrary point and ignores changes of the wall clock, so only the difference of
// two calls means anything.
double now() {
    timespec time{};
    ::clock_gettime(CLOCK_MONOTONIC, &time);
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) * 1e-9;
}

// A given stdoutFd takes stdout whatever keepOutput says, while stderr follows keepOutput alone.
// Capturing with keepOutput false therefore still discards the error output. Callers treat a
// negative result as a failed start.
pid_t startProcess(const std::vector<std::string>& argv, bool keepOutput, int stdoutFd) {
    // Opened once: a descriptor of this process is all the child's streams need.
    static const posix::Descriptor nothing(::open("/dev/null", O_WRONLY | O_CLOEXEC));
    posix::SpawnOptions options;
    if (stdoutFd >= 0) {
        options.descriptors.emplace_back(stdoutFd, STDOUT_FILENO);
    } else if (!keepOutput) {
        options.descriptors.emplace_back(nothing.get(), STDOUT_FILENO);
    }
    if (!keepOutput) {
        options.descriptors.emplace_back(nothing.get(), STDERR_FILENO);
    }
    return posix::spawn(argv, options);
}

ProcessRun waitProcess(pid_t child) {
    ProcessRun result;
    // Without an ending the result keeps its defaults. The elapsed seconds are not set here, since
    // only the caller knows when the child started.
    if (const auto ending = posix::waitForEnd(child)) {
        result.status = ending->exitStatus();
        result.peakRssKiB = ending->usage.ru_maxrss;
        result.cpuSeconds = seconds(ending->usage.ru_utime) + seconds(ending->usage.ru_stime);
    }
    return result;
}

std::vector<pid_t> startRunning(const std::string& program, long count) {
    std::vector<pid_t> started;
    for (long i = 0; i < count; ++i) {
        // An ignored signal stays ignored across exec, so env first puts SIGINT back to its
        // default action.
        const pid_t child = startProcess({"/usr/bin/env", "--default-signal=INT", program});
        if (child < 0) {
            throw std::runtime_error("cannot start " + program);
        }
        started.push_back(child);
    }
    // Until env has replaced itself, the command line begins with /usr/bin/env. Waiting for it to
    // begin with the program ensures that callers looking for running programs find all of them.
    // Starting them all first lets these waits overlap.
    for (const pid_t child : started) {
        const std::string commandLine = "/proc/" + std::to_string(child) + "/cmdline";
        while (readFile(commandLine).rfind(program, 0) != 0) {
            ::usleep(1000);
        }
    }
    return started;
}

// The children's share covers only those already waited for; a child still running adds nothing
// yet.
double cpuSecondsSoFar() {
    rusage self{};
    rusage children{};
    ::getrusage(RUSAGE_SELF, &self);
    ::getrusage(RUSAGE_CHILDREN, &children);
    return seconds(self.ru_utime) + seconds(self.ru_stime) + seconds(children.ru_utime) +
           seconds(children.ru_stime);
}

ProcessRun runProcess(const std::vector<std::string>& argv, bool keepOutput, std::string* output) {
    support::Pipe pipe;
    if (output != nullptr && !(pipe = support::makePipe()).read.valid()) {
        throw std::runtime_error("cannot make a pipe");
    }
    const double start = now();
    const pid_t child = startProcess(argv, keepOutput, pipe.write.get());
    if (output != nullptr) {
        // The pipe reports its end only when no write end is open, so this process's copy must go
        // before reading. Reading also has to precede the wait: a child that fills the pipe would
        // block and never exit.
        pipe.write.reset();
        *output += support::readAll(pipe.read.get());
    }
    if (child < 0) {
        throw std::runtime_error("cannot start " + argv.front());
    }
    ProcessRun result = waitProcess(child);
    result.seconds = now() - start;
    return result;
}

// Takes a copy because sorting the caller's samples would break their pairing by round. For 4, 1,
// 3, 2 the middle two are 2 and 3, giving 2.5; no values give 0.
double median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

std::vector<std::vector<double>> alternate(int runs,
                                           const std::vector<std::function<double()>>& contenders,
                                           const std::function<void(std::size_t)>& prepare) {
    std::vector<std::vector<double>> samples(contenders.size());
    for (int round = 0; round < runs; ++round) {
        for (std::size_t k = 0; k < contenders.size(); ++k) {
            // Rounds alternate forwards and backwards: A B C, C B A, ...
            const std::size_t index = round % 2 == 0 ? k : contenders.size() - 1 - k;
            // Runs before every sample, outside whatever interval the contender itself measures
            // and returns.
            if (prepare) {
                prepare(index);
            }
            samples[index].push_back(contenders[index]());
        }
    }
    return samples;
}

Options::Options(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (name == "--smoke") {
            m_smoke = true;
        } else if (name.rfind("--", 0) == 0 && i + 1 < argc) {
            // Stored without the dashes, so lookups leave them out. A repeated option keeps its
            // last value, and a name with nothing after it is rejected as unknown.
            m_values[name.substr(2)] = argv[++i];
        } else {
            throw std::runtime_error("unknown argument " + name);
        }
    }
}

std::string Options::text(const std::string& name, const std::string& fallback) const {
    const auto found = m_values.find(name);
    return found == m_values.end() ? fallback : found->second;
}

long Options::number(const std::string& name, long fallback) const {
    const auto found = m_values.find(name);
    return found == m_values.end() ? fallback : std::stol(found->second);
}

std::string Options::required(const std::string& name) const {
    const std::string value = text(name, "");
    if (value.empty()) {
        throw std::runtime_error("--" + name + " is needed");
    }
    return value;
}

// An explicit --runs overrides both defaults, in smoke mode too.
int Options::runs(int smokeRuns, int fullRuns) const {
    return static_cast<int>(number("runs", m_smoke ? smokeRuns : fullRuns));
}

void printRow(const Row& row, bool smoke) {
    std::string verdict = "-";
    if (smoke) {
        verdict = "not judged (smoke)";
    } else if (row.limit > 0) {
        // The unrounded ratio is judged: 1.1004 prints as 1.100 yet misses a limit of 1.10. A
        // ratio equal to the limit passes unless the target is strict.
        const bool met = row.strict ? row.ratio < row.limit : row.ratio <= row.limit;
        verdict = met ? "met" : "MISSED";
    }
    std::cout << "row\t" << row.item << '\t' << row.figure << '\t' << row.subject << '\t'
              << row.baseline << '\t' << formatFixed(row.ratio, 3) << '\t'
              << (row.spread.empty() ? "-" : row.spread) << '\t'
              << (row.target.empty() ? "-" : row.target) << '\t' << verdict << std::endl;
}

Row compare(const std::string& item, const std::string& figure, const std::vector<double>& subject,
            const std::vector<double>& baseline, const std::function<std::string(double)>& format,
            const Target& target) {
    Row row;
    row.item = item;
    row.figure = figure;
    row.subject = format(median(subject));
    row.baseline = format(median(baseline));
    // The median of the per-round ratios, not the ratio of the two medians printed beside it.
    // Subject 2, 3, 10 against baseline 1, 3, 4 has medians 3 and 3, but ratios 2, 1 and 2.5, so 2
    // is reported.
    row.ratio = pairedRatio(subject, baseline);
    row.spread = pairSpread(subject, baseline);
    row.target = target.text;
    row.limit = target.limit;
    row.strict = target.strict;
    return row;
}

int runMain(const char* name, int argc, char** argv,
            const std::function<void(const Options&)>& body) {
    try {
        body(Options(argc, argv));
        return 0;
    } catch (const std::exception& error) {
        std::cerr << name << ": " << error.what() << std::endl;
        return 1;
    }
}

namespace {

std::vector<double> pairRatios(const std::vector<double>& subject,
                               const std::vector<double>& baseline) {
    std::vector<double> ratios;
    // Surplus samples of the longer list are ignored, and a round whose baseline is not positive
    // is dropped to avoid dividing by zero.
    for (std::size_t i = 0; i < subject.size() && i < baseline.size(); ++i) {
        if (baseline[i] > 0) {
            ratios.push_back(subject[i] / baseline[i]);
        }
    }
    return ratios;
}

} // namespace

double pairedRatio(const std::vector<double>& subject, const std::vector<double>& baseline) {
    return median(pairRatios(subject, baseline));
}

std::string pairSpread(const std::vector<double>& subject, const std::vector<double>& baseline) {
    const std::vector<double> ratios = pairRatios(subject, baseline);
    // With no pairs, minmax_element would return end iterators that must not be dereferenced;
    // printRow shows the empty text as a dash.
    if (ratios.empty()) {
        return {};
    }
    const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
    return formatFixed(*low, 3) + "–" + formatFixed(*high, 3);
}

std::string formatFixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string formatSeconds(double seconds) {
    if (seconds >= 1) {
        return formatFixed(seconds, 3) + " s";
    }
    if (seconds >= 1e-3) {
        // From 0.1 s up one decimal is enough: 0.25 gives 250.0 ms, while 0.0123 gives 12.30 ms.
        return formatFixed(seconds * 1e3, seconds >= 0.1 ? 1 : 2) + " ms";
    }
    return formatFixed(seconds * 1e6, 2) + " µs";
}

std::string formatKiB(double kib) {
    if (kib >= 1024) {
        return formatFixed(kib / 1024, 1) + " MiB";
    }
    return formatFixed(kib, 0) + " KiB";
}

void note(const std::string& text) {
    std::cerr << "   " << text << std::endl;
    std::cout << "note\t" << text << std::endl;
}

// The mode given to open is narrowed by the umask and has no effect on an existing file, so fchmod
// applies it afterwards.
void writeFile(const std::string& path, const std::string& content, unsigned mode) {
    const posix::Descriptor fd(
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode));
    if (!fd.valid() || !posix::writeAll(fd.get(), content)) {
        throw std::runtime_error("cannot write " + path);
    }
    ::fchmod(fd.get(), mode);
}

void removeTree(const std::string& path) {
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

// Empties the folder but keeps it. The error-code overloads make a missing or unreadable folder
// end the loop instead of throwing.
void clearFolder(const std::string& path) {
    std::error_code error;
    for (fs::directory_iterator entry(path, error), end; !error && entry != end;
         entry.increment(error)) {
        removeTree(entry->path());
    }
}

// Flushes the whole file system that holds the path, so that earlier writes are not still pending
// during the next timed run.
void syncFileSystem(const std::string& path) {
    const posix::Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.valid()) {
        ::syncfs(fd.get());
    }
}

} // namespace bench
