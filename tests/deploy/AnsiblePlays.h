#pragma once

// ansible-playbook itself running the role against throw-away machines that
// it reaches through chroot (tools/sandbox/with-hosts), in the test sandbox:
// several machines in one run, each given its own package, and several runs
// in one sandbox where processes (a frozen driver) must outlive a run.

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace deploytest {

inline const std::string kFolder = "Applications/Zorvane Vyx Drivers";

// The counts of each machine's line in the play recap.
using Recap = std::map<std::string, std::map<std::string, int>>;

struct Play {
    Recap recap;
    std::string output;
};

// One ansible-playbook run: the state, and its other options.
struct Step {
    std::string state;
    std::vector<std::string> options;
};

// Shell commands run in the sandbox beside the machines, before the runs
// (when they fail, nothing runs) and after them.
struct Around {
    std::string before = "true";
    std::string after = "true";
};

// changed=N of each machine.
std::map<std::string, int> changed(const Play& play);

// failed=N of `host`, or -1 when the recap has no line for it.
int failed(const Play& play, const std::string& host);

// What `output` says of `host`: each of its result lines, with what was
// printed just before it (its diff and warnings).
std::string saidOf(const std::string& output, const std::string& host);

class AnsibleRoleTest : public ::testing::Test {
protected:
    void SetUp() override;

    // Gives each machine its variables: its package, and any more.
    void give(const std::map<std::string, std::map<std::string, std::string>>& variables) const;

    // The runs of `steps` on `machines` in one sandbox, in order.
    std::vector<Play> plays(const std::vector<std::string>& machines,
                            const std::vector<Step>& steps, const Around& around = {});

    // One run of the role on `machines`, with `extra` options and the package
    // for all of them (unless it is empty).
    Play play(const std::vector<std::string>& machines, const std::string& state,
              const std::string& package, const std::vector<std::string>& extra = {},
              const Around& around = {});

    std::string machine(const std::string& name, const std::string& path) const;

    // The driver's items on a machine: entries whose program is the bundle's AppRun.
    int driverItems(const std::string& name) const;
    bool installed(const std::string& name) const;
    // The version that the machine's install names in its manifest.
    std::string installedVersion(const std::string& name) const;
    // Nothing of the package is left on the machine: no folder, no item.
    void expectGone(const std::string& name) const;
    void deleteItems(const std::string& name) const;

    // Starts the bundle's program on each machine and freezes it (SIGSTOP)
    // once it runs it; a driver that no interrupt can end. Its process id is
    // written into FILE beside the machines.
    Around frozenDrivers(const std::vector<std::string>& names) const;
    std::string frozenPid(const std::string& name) const;

    testsupport::TempDir stage;
};

} // namespace deploytest
