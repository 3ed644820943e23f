// The Ansible role (deploy/ansible/site.yml) against a bare play of
// ansible.builtin.apt doing the same steps (bench/fleet-apt.yml), on a fleet
// of throw-away machines reached through chroot (tools/sandbox/with-hosts),
// step by step: install, install again, upgrade, removal, removal again.
// Each round makes two fleets afresh, untimed, and takes both through the
// steps, the role on one and the bare play on the other, in alternating
// order; the time is that of the ansible-playbook processes alone, and after
// each step every machine of both fleets must have the package or not, as
// the step wants. The upgrade's package is this build's with the next
// version in its control data, made once in the work folder. Runs as root
// inside the benchmarks' private mount namespace (bench/run).
//
//   bench-fleet --with-hosts PATH --playbook PATH --bare PATH --deb PATH --work DIR
//               [--machines N] [--runs N] [--smoke]

#include "bench/src/Measure.h"
#include "driver/DriverPaths.h"

#include <algorithm>
#include <cstdlib>
#include <regex>
#include <stdexcept>

namespace {

struct Fleet {
    std::string withHosts;
    std::string work;
    std::vector<std::string> machines;
};

struct Step {
    const char* name;
    const char* state;
    std::string package;
};

// One ansible-playbook run: its process, and how much it did and said.
struct PlayRun {
    bench::ProcessRun process;
    int tasksPerMachine = 0; // tasks that ran on the first machine (ok, changed or failed)
    long lines = 0;          // lines of output
};

// A fleet of fresh machines in a folder of its own; the path of that folder.
std::string freshMachines(const Fleet& fleet) {
    static int made = 0;
    const std::string hosts = fleet.work + "/fleet-" + std::to_string(++made);
    std::vector<std::string> argv{fleet.withHosts, hosts};
    argv.insert(argv.end(), fleet.machines.begin(), fleet.machines.end());
    argv.insert(argv.end(), {"--", "/bin/true"});
    if (bench::runProcess(argv).status != 0) {
        throw std::runtime_error("cannot make the machines in " + hosts);
    }
    return hosts;
}

int tasksOf(const std::string& output, const std::string& machine) {
    std::smatch found;
    const std::regex recap("\n" + machine +
                           R"( +: ok=(\d+) +changed=\d+ +unreachable=\d+ +failed=(\d+))");
    return std::regex_search(output, found, recap) ? std::stoi(found[1]) + std::stoi(found[2]) : 0;
}

// One run of `playbook` for the step on the machines of `hosts`; it must
// succeed, and leave every machine with the package or without it.
PlayRun play(const Fleet& fleet, const std::string& hosts, const std::string& playbook,
             const Step& step) {
    std::vector<std::string> argv{"/usr/bin/ansible-playbook",
                                  "-i",
                                  hosts + "/inventory",
                                  playbook,
                                  "-e",
                                  std::string("zorvane_vyx_drivers_state=") + step.state};
    if (!step.package.empty()) {
        argv.insert(argv.end(), {"-e", "zorvane_vyx_drivers_package=" + step.package});
    }
    std::string output;
    PlayRun run;
    run.process = bench::runProcess(argv, false, &output);
    if (run.process.status != 0) {
        throw std::runtime_error(playbook + " failed at " + step.name + ":\n" + output);
    }
    const bool wanted = std::string(step.state) == "present";
    for (const auto& machine : fleet.machines) {
        const std::string program =
            hosts + "/" + machine + DriverPaths::kInstallFolder + "/Uninstall";
        if (bench::exists(program) != wanted) {
            throw std::runtime_error(machine + " of " + hosts + " is not as " + step.name +
                                     " leaves it, after " + playbook);
        }
    }
    run.tasksPerMachine = tasksOf(output, fleet.machines.front());
    run.lines = std::count(output.begin(), output.end(), '\n');
    return run;
}

// This build's package with the next minor version in its control data.
std::string nextVersionOf(const std::string& deb, const std::string& work) {
    const std::string tree = work + "/next-version";
    const std::string next = work + "/zorvane-vyx-drivers_next_amd64.deb";
    const std::string script = "set -e; dpkg-deb -R \"$1\" \"$2\"; "
                               "awk -F. -v OFS=. '/^Version: / { $NF = $NF + 1 } 1' "
                               "\"$2/DEBIAN/control\" >\"$2/control\"; "
                               "mv \"$2/control\" \"$2/DEBIAN/control\"; "
                               "dpkg-deb -b \"$2\" \"$3\" >/dev/null";
    if (bench::runProcess({"/bin/sh", "-c", script, "next", deb, tree, next}).status != 0) {
        throw std::runtime_error("cannot make the next version of " + deb);
    }
    return next;
}

} // namespace

int main(int argc, char** argv) {
    return bench::runMain("bench-fleet", argc, argv, [](const bench::Options& options) {
        Fleet fleet{options.required("with-hosts"), options.required("work"), {}};
        const long machines = options.number("machines", options.smoke() ? 2 : 10);
        for (long i = 1; i <= machines; ++i) {
            fleet.machines.push_back("m" + std::to_string(100 + i).substr(1));
        }
        const std::string deb = options.required("deb");
        const std::vector<Step> steps{{"install", "present", deb},
                                      {"install again", "present", deb},
                                      {"upgrade", "present", nextVersionOf(deb, fleet.work)},
                                      {"removal", "absent", ""},
                                      {"removal again", "absent", ""}};
        const std::string playbooks[2] = {options.required("playbook"), options.required("bare")};
        const int runs = options.runs(1, 5);
        bench::note("fleet: " + std::to_string(runs) +
                    " rounds of the role and of a bare apt play, " + std::to_string(machines) +
                    " machines each, through " + std::to_string(steps.size()) + " steps");
        ::setenv("ANSIBLE_NOCOLOR", "1", 1);
        ::setenv("ANSIBLE_LOCALHOST_WARNING", "0", 1);

        // seconds[step][contender], and the same for processor time.
        std::vector<std::vector<std::vector<double>>> seconds(steps.size(),
                                                              std::vector<std::vector<double>>(2));
        auto cpu = seconds;
        std::vector<std::vector<PlayRun>> last(steps.size(), std::vector<PlayRun>(2));
        for (int round = 0; round < runs; ++round) {
            const std::string hosts[2] = {freshMachines(fleet), freshMachines(fleet)};
            for (std::size_t s = 0; s < steps.size(); ++s) {
                const std::size_t first = (round + s) % 2;
                for (const std::size_t who : {first, 1 - first}) {
                    const auto run = play(fleet, hosts[who], playbooks[who], steps[s]);
                    seconds[s][who].push_back(run.process.seconds);
                    cpu[s][who].push_back(run.process.cpuSeconds);
                    last[s][who] = run;
                }
            }
        }
        for (std::size_t s = 0; s < steps.size(); ++s) {
            const std::string figure = std::string("role vs bare apt play, ") + steps[s].name +
                                       " on " + std::to_string(machines) + " machines";
            bench::printRow(bench::compare("11 fleet", figure + ", time", seconds[s][0],
                                           seconds[s][1], bench::formatSeconds, {"<= 1.5", 1.5}),
                            options.smoke());
            bench::printRow(bench::compare("11 fleet", figure + ", processor time", cpu[s][0],
                                           cpu[s][1], bench::formatSeconds),
                            options.smoke());
            bench::note(std::string("fleet, ") + steps[s].name + ": " +
                        std::to_string(last[s][0].tasksPerMachine) + " tasks per machine and " +
                        std::to_string(last[s][0].lines) + " lines of output for the role, " +
                        std::to_string(last[s][1].tasksPerMachine) + " and " +
                        std::to_string(last[s][1].lines) + " for the bare play");
        }
    });
}
