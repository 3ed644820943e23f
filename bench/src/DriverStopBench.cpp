// Stopping every running driver: the wall time of one round with N drivers
// that quit at once on the interrupt, against the same with one driver. The
// drivers share one bounded wait, so the time grows with N only by the cost
// of finding and signalling them. Runs as root inside a private mount
// namespace (bench/run), where the install folder is there as the install
// rules lay it out.
//
//   bench-driver-stop --work DIR [--runs N] [--smoke]

#include "bench/src/Measure.h"
#include "driver/DriverPaths.h"
#include "driver/DriverProcesses.h"
#include "loginitems/Authorization.h"

#include <signal.h>

#include <stdexcept>

namespace {

const std::string kDriver = std::string(DriverPaths::kDriverBundle) + "/AppRun";
constexpr std::chrono::seconds kPatience{3};

double timeStop(long count, AuthorizationRef authorization) {
    const auto drivers = bench::startRunning(kDriver, count);
    const double start = bench::now();
    const DriverProcesses::Sight sight(0);
    const auto stopped = DriverProcesses::Drivers(sight, authorization).stop(kPatience);
    const double seconds = bench::now() - start;
    for (const pid_t driver : drivers) {
        bench::waitProcess(driver);
    }
    if (!stopped.running.empty()) {
        throw std::runtime_error("a driver did not end");
    }
    return seconds;
}

} // namespace

int main(int argc, char** argv) {
    return bench::runMain("bench-driver-stop", argc, argv, [](const bench::Options& options) {
        const bool smoke = options.smoke();
        const int runs = options.runs(2, 11);
        AuthorizationRef authorization = nullptr;
        AuthorizationCreate(&authorization);
        AuthorizationCopyRights(authorization, DriverPaths::kLoginItemRight,
                                kAuthorizationFlagDefaults);
        const std::vector<long> counts{1, 8, 64};
        bench::note("driver stop: 1, 8 and 64 drivers, " + std::to_string(runs) + " runs each");
        std::vector<std::function<double()>> contenders;
        for (const long count : counts) {
            contenders.push_back([=] { return timeStop(count, authorization); });
        }
        const auto times = bench::alternate(runs, contenders);
        for (std::size_t i = 1; i < counts.size(); ++i) {
            bench::printRow(bench::compare("6 driver stop",
                                           std::to_string(counts[i]) + " drivers vs 1, time",
                                           times[i], times[0], bench::formatSeconds),
                            smoke);
        }
        AuthorizationFree(authorization);
    });
}
