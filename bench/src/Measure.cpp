#include "Measure.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace bench {
namespace {

double seconds(const timeval& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) * 1e-6;
}

int removeOne(const char* path, const struct stat*, int, FTW*) {
    return std::remove(path);
}

} // namespace

double now() {
    timespec time{};
    ::clock_gettime(CLOCK_MONOTONIC, &time);
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) * 1e-9;
}

pid_t startProcess(const std::vector<std::string>& argv, bool keepOutput, int stdoutFd) {
    std::vector<char*> arguments;
    for (const auto& argument : argv) {
        arguments.push_back(const_cast<char*>(argument.c_str()));
    }
    arguments.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdoutFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDOUT_FILENO);
    } else if (!keepOutput) {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }
    if (!keepOutput) {
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }
    pid_t child = -1;
    const int error =
        ::posix_spawn(&child, arguments[0], &actions, nullptr, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? child : -1;
}

ProcessRun waitProcess(pid_t child) {
    ProcessRun result;
    if (child <= 0) {
        return result;
    }
    int status = 0;
    rusage usage{};
    pid_t got;
    while ((got = ::wait4(child, &status, 0, &usage)) < 0 && errno == EINTR) {
    }
    if (got == child) {
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.peakRssKiB = usage.ru_maxrss;
        result.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    }
    return result;
}

double cpuSecondsSoFar() {
    rusage self{};
    rusage children{};
    ::getrusage(RUSAGE_SELF, &self);
    ::getrusage(RUSAGE_CHILDREN, &children);
    return seconds(self.ru_utime) + seconds(self.ru_stime) + seconds(children.ru_utime) +
           seconds(children.ru_stime);
}

ProcessRun runProcess(const std::vector<std::string>& argv, bool keepOutput, std::string* output) {
    int pipeFds[2] = {-1, -1};
    if (output != nullptr && ::pipe2(pipeFds, O_CLOEXEC) != 0) {
        throw std::runtime_error("cannot make a pipe");
    }
    const double start = now();
    const pid_t child = startProcess(argv, keepOutput, pipeFds[1]);
    if (output != nullptr) {
        ::close(pipeFds[1]);
        char buffer[4096];
        ssize_t got;
        while ((got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0 ||
               (got < 0 && errno == EINTR)) {
            if (got > 0) {
                output->append(buffer, static_cast<std::size_t>(got));
            }
        }
        ::close(pipeFds[0]);
    }
    if (child < 0) {
        throw std::runtime_error("cannot start " + argv.front());
    }
    ProcessRun result = waitProcess(child);
    result.seconds = now() - start;
    return result;
}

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

void printRow(const Row& row, bool smoke) {
    std::string verdict = "-";
    if (smoke) {
        verdict = "not judged (smoke)";
    } else if (row.limit > 0) {
        const bool met = row.strict ? row.ratio < row.limit : row.ratio <= row.limit;
        verdict = met ? "met" : "MISSED";
    }
    std::cout << "row\t" << row.item << '\t' << row.figure << '\t' << row.subject << '\t'
              << row.baseline << '\t' << formatFixed(row.ratio, 3) << '\t'
              << (row.spread.empty() ? "-" : row.spread) << '\t'
              << (row.target.empty() ? "-" : row.target) << '\t' << verdict << std::endl;
}

namespace {

std::vector<double> pairRatios(const std::vector<double>& subject,
                               const std::vector<double>& baseline) {
    std::vector<double> ratios;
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

void makeFolders(const std::string& path) {
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        ::mkdir(path.substr(0, slash).c_str(), 0755);
    }
    ::mkdir(path.c_str(), 0755);
}

void writeFile(const std::string& path, const std::string& content, unsigned mode) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) {
        throw std::runtime_error("cannot write " + path);
    }
    std::size_t written = 0;
    while (written < content.size()) {
        const ssize_t got = ::write(fd, content.data() + written, content.size() - written);
        if (got <= 0) {
            ::close(fd);
            throw std::runtime_error("cannot write " + path);
        }
        written += static_cast<std::size_t>(got);
    }
    ::fchmod(fd, mode);
    ::close(fd);
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

void removeTree(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        return;
    }
    if (S_ISDIR(info.st_mode)) {
        ::nftw(path.c_str(), removeOne, 64, FTW_DEPTH | FTW_PHYS);
    } else {
        ::unlink(path.c_str());
    }
}

void clearFolder(const std::string& path) {
    std::vector<std::string> names;
    if (DIR* folder = ::opendir(path.c_str())) {
        while (const dirent* entry = ::readdir(folder)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        ::closedir(folder);
    }
    for (const auto& name : names) {
        removeTree(path + '/' + name);
    }
}

void syncFileSystem(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::syncfs(fd);
        ::close(fd);
    }
}

} // namespace bench
