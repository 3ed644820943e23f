// The Ansible role's `present` on three clean machines in one ansible-playbook
// run against the same three machines one run each, one after another. The
// machines are throw-away roots reached through chroot
// (tools/sandbox/with-hosts), made afresh and untimed before every timed
// measurement; the time is that of the ansible-playbook processes alone. Runs
// as root inside the benchmarks' private mount namespace (bench/run), which
// takes the machines' mounts away at its end.
//
//   bench-ansible --with-hosts PATH --playbook PATH --deb PATH --run PATH --work DIR
//                 [--runs N] [--smoke]

#include "bench/src/Measure.h"
#include "driver/DriverPaths.h"

#include <cstdlib>
#include <stdexcept>

namespace {

const std::vector<std::string> kMachines{"one", "two", "three"};

struct Fleet {
    std::string withHosts;
    std::string playbook;
    std::string work;
};

// Three clean machines in a folder of their own; the path of that folder.
std::string freshMachines(const Fleet& fleet) {
    static int made = 0;
    const std::string hosts = fleet.work + "/hosts-" + std::to_string(++made);
    std::vector<std::string> argv{fleet.withHosts, hosts};
    argv.insert(argv.end(), kMachines.begin(), kMachines.end());
    argv.insert(argv.end(), {"--", "/bin/true"});
    if (bench::runProcess(argv).status != 0) {
        throw std::runtime_error("cannot make the machines in " + hosts);
    }
    return hosts;
}

// One ansible-playbook run of `present`, limited to `limit` when given; it
// must succeed on every machine it covers. Its processor time takes in the
// modules run on the machines, which are its children's children.
bench::ProcessRun present(const Fleet& fleet, const std::string& hosts, const std::string& package,
                          const std::string& limit = "") {
    std::vector<std::string> argv{"/usr/bin/ansible-playbook",
                                  "-i",
                                  hosts + "/inventory",
                                  fleet.playbook,
                                  "-e",
                                  "zorvane_vyx_drivers_state=present",
                                  "-e",
                                  "zorvane_vyx_drivers_package=" + package};
    if (!limit.empty()) {
        argv.insert(argv.end(), {"--limit", limit});
    }
    std::string output;
    const auto run = bench::runProcess(argv, false, &output);
    if (run.status != 0) {
        throw std::runtime_error("ansible-playbook failed:\n" + output);
    }
    return run;
}

// Every machine has the package: the runs did the whole job. A machine's
// /Applications is HOSTS/NAME/Applications.
void expectConverged(const std::string& hosts) {
    for (const auto& machine : kMachines) {
        if (!bench::exists(hosts + "/" + machine + DriverPaths::kInstallFolder + "/Uninstall")) {
            throw std::runtime_error(machine + " has no package after the run");
        }
    }
}

// Rounds of the fleet at once against one machine after another, with
// `package`: wall time and processor time.
void compareOn(const Fleet& fleet, const std::string& package, const std::string& kind, int runs,
               bool smoke) {
    std::string hosts;
    std::vector<double> cpu[2];
    const auto together = [&] {
        const auto run = present(fleet, hosts, package);
        expectConverged(hosts);
        cpu[0].push_back(run.cpuSeconds);
        return run.seconds;
    };
    const auto inTurn = [&] {
        bench::ProcessRun all;
        for (const auto& machine : kMachines) {
            const auto run = present(fleet, hosts, package, machine);
            all.seconds += run.seconds;
            all.cpuSeconds += run.cpuSeconds;
        }
        expectConverged(hosts);
        cpu[1].push_back(all.cpuSeconds);
        return all.seconds;
    };
    const auto samples = bench::alternate(runs, {together, inTurn},
                                          [&](std::size_t) { hosts = freshMachines(fleet); });
    const std::string figure = "present on 3 machines in one run vs one run each (" + kind + ")";
    bench::printRow(bench::compare("10 fleet", figure + ", time", samples[0], samples[1],
                                   bench::formatSeconds, {"<= 0.6", 0.6}),
                    smoke);
    bench::printRow(bench::compare("10 fleet", figure + ", processor time", cpu[0], cpu[1],
                                   bench::formatSeconds),
                    smoke);
}

} // namespace

int main(int argc, char** argv) {
    return bench::runMain("bench-ansible", argc, argv, [](const bench::Options& options) {
        const Fleet fleet{options.required("with-hosts"), options.required("playbook"),
                          options.required("work")};
        const int runs = options.runs(1, 5);
        bench::note("fleet: " + std::to_string(runs) +
                    " runs each of ansible-playbook on 3 machines and on 1 machine 3 times, "
                    "for the .deb and the .run");
        ::setenv("ANSIBLE_NOCOLOR", "1", 1);
        ::setenv("ANSIBLE_LOCALHOST_WARNING", "0", 1);
        compareOn(fleet, options.required("deb"), ".deb", runs, options.smoke());
        compareOn(fleet, options.required("run"), ".run", runs, options.smoke());
    });
}
