#pragma once

// What every benchmark driver shares: a monotonic clock, running a program to
// its end with its peak memory, alternating a subject with its baseline, the
// median, small file helpers and the result rows that bench/run turns into
// the table.

#include "tools/support/PosixSupport.h"

#include <sys/types.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace bench {

// Seconds on the monotonic clock.
double now();

struct ProcessRun {
    double seconds = 0; // from just before the start to the end of the wait
    // The child's peak resident set, from wait4. Linux counts the peak of
    // the memory that the child shares with this process until its exec, so
    // a process that measures others keeps its own memory small.
    long peakRssKiB = 0;
    double cpuSeconds = 0; // user and system time of the child, from wait4
    int status = -1;       // exit status, or -1 when it did not exit normally
};

// Runs argv (argv[0] an absolute path) without a shell and waits for its end.
// Standard output goes to `output` when given and standard error to
// /dev/null; with `keepOutput` both stay where they are.
ProcessRun runProcess(const std::vector<std::string>& argv, bool keepOutput = false,
                      std::string* output = nullptr);

// Starts argv like runProcess without waiting; the child's id, or -1. With a
// valid `stdoutFd` the child's standard output goes there.
pid_t startProcess(const std::vector<std::string>& argv, bool keepOutput = false,
                   int stdoutFd = -1);

// Waits for the child and fills in status and peak memory (seconds stays 0).
ProcessRun waitProcess(pid_t child);

// Starts `count` copies of `program` and waits until each runs it; their ids.
// SIGINT is at its default in them, which a caller in the background may have
// ignored and they would inherit.
std::vector<pid_t> startRunning(const std::string& program, long count);

// User and system time of this process and of its children that have been
// waited for, so far.
double cpuSecondsSoFar();

double median(std::vector<double> values);

// The samples of one figure, one per run.
struct Samples {
    std::vector<double> subject;
    std::vector<double> baseline;
};

// Runs `runs` rounds of the measurements `contenders`, each returning one
// sample; the order rotates from round to round so that a drift of the
// machine spreads over all of them. Before each measurement `prepare` (when
// given) is called with the contender's index; it is not timed.
std::vector<std::vector<double>> alternate(int runs,
                                           const std::vector<std::function<double()>>& contenders,
                                           const std::function<void(std::size_t)>& prepare = {});

// Command-line options: "--name value" pairs, plus the flag --smoke.
class Options {
public:
    Options(int argc, char** argv);
    std::string text(const std::string& name, const std::string& fallback) const;
    long number(const std::string& name, long fallback) const;
    // The value of an option that must be given; throws when it is not.
    std::string required(const std::string& name) const;
    // The --runs option, else the default for a smoke or a full run.
    int runs(int smokeRuns, int fullRuns) const;
    bool smoke() const { return m_smoke; }

private:
    std::map<std::string, std::string> m_values;
    bool m_smoke = false;
};

// One line of the result table, written to standard output as tab-separated
// fields behind the word "row". `ratio` is subject over baseline; the target
// is met when the ratio is at most `limit` (no verdict when limit <= 0 or in a
// smoke run). `spread` is the range of the per-round ratios.
struct Row {
    std::string item;
    std::string figure;
    std::string subject;
    std::string baseline;
    double ratio = 0;
    std::string spread;
    std::string target;
    double limit = 0;
    bool strict = false; // the ratio must stay below the limit, not reach it
};
void printRow(const Row& row, bool smoke);

// What a ratio is judged against; no limit: shown, not judged.
struct Target {
    std::string text;
    double limit = 0;
    bool strict = false; // the ratio must stay below the limit, not reach it
};

// The row of a figure measured in rounds: the medians of the subject's and
// the baseline's samples in `format`, their paired ratio and its range.
Row compare(const std::string& item, const std::string& figure, const std::vector<double>& subject,
            const std::vector<double>& baseline, const std::function<std::string(double)>& format,
            const Target& target = {});

// Runs a benchmark driver's `body` with its options; an error is reported on
// standard error behind the driver's `name`, with exit status 1.
int runMain(const char* name, int argc, char** argv,
            const std::function<void(const Options&)>& body);

// The median of subject[i] / baseline[i]: each round's subject against the
// baseline measured next to it, which a drift of the machine disturbs less
// than the medians of the whole series.
double pairedRatio(const std::vector<double>& subject, const std::vector<double>& baseline);

// The range "min–max" of subject[i] / baseline[i].
std::string pairSpread(const std::vector<double>& subject, const std::vector<double>& baseline);

std::string formatSeconds(double seconds);
std::string formatKiB(double kib);
std::string formatFixed(double value, int decimals);

// What a benchmark measures (sizes, runs), for the person watching on
// standard error and for the notes under the table on standard output.
void note(const std::string& text);

using support::makeFolders;
void writeFile(const std::string& path, const std::string& content, unsigned mode = 0644);
using support::exists;
using support::readFile;
// Removes a file or a whole tree; never follows links.
void removeTree(const std::string& path);
// Removes everything inside the folder (which may be a mount point) but not the folder.
void clearFolder(const std::string& path);
// Writes out the file system that holds `path`, so that no earlier write is
// pending while something is timed.
void syncFileSystem(const std::string& path);

} // namespace bench
