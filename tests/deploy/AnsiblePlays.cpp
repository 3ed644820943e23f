/*
 * Runs ansible-playbook in a sandbox and turns its printed text into values that tests can check.
 * A single shell script runs the steps between marker lines, and its output is cut into one Play
 * per step with the recap's counts parsed. Variables from give must be written before the run that
 * needs them. Other helpers look at the machines' files under stage directly, so that what Ansible
 * reports can be held against what is there. frozenDrivers only builds commands, which take effect
 * when handed to plays.
 */
#include "tests/deploy/AnsiblePlays.h"

#include <sys/stat.h>
#include <unistd.h>

#include <regex>
#include <sstream>

namespace deploytest {

namespace {

const std::string kPlayStart = "@@@ play";
const std::string kPlayEnd = "@@@ status";

Recap recapOf(const std::string& output) {
    Recap recap;
    // A recap line such as "one : ok=5 changed=2 failed=0" gives recap["one"]["changed"] = 2.
    // After the colon the line may hold only name=number pairs, so other output is skipped.
    const std::regex line(R"(^(\S+)\s+:\s+((?:\w+=\d+\s*)+)$)");
    const std::regex count(R"((\w+)=(\d+))");
    std::istringstream lines(output);
    for (std::string text; std::getline(lines, text);) {
        std::smatch host;
        if (!std::regex_match(text, host, line)) {
            continue;
        }
        // The match iterators point into this string, so it must outlive the loop.
        const std::string counts = host[2];
        for (std::sregex_iterator it(counts.begin(), counts.end(), count), end; it != end; ++it) {
            recap[host[1]][(*it)[1]] = std::stoi((*it)[2]);
        }
    }
    return recap;
}

std::string quoted(const std::string& word) {
    std::string text = "'";
    for (const char c : word) {
        // A quote cannot be escaped inside single quotes, so it closes them, adds \' and opens
        // them again: it's becomes 'it'\''s'.
        text += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return text + "'";
}

// The output of each run, as the script marks them.
std::vector<Play> splitPlays(const std::string& output) {
    std::vector<Play> runs;
    for (auto at = output.find(kPlayStart); at != std::string::npos;
         at = output.find(kPlayStart, at + 1)) {
        const auto end = output.find(kPlayEnd, at);
        const std::string text = output.substr(at, end == std::string::npos ? end : end - at);
        runs.push_back({recapOf(text), text});
    }
    return runs;
}

} // namespace

// Machines without a recap line are absent from the map, so comparing the whole map also checks
// which machines took part.
std::map<std::string, int> changed(const Play& play) {
    std::map<std::string, int> counts;
    for (const auto& [host, values] : play.recap) {
        counts[host] = values.at("changed");
    }
    return counts;
}

int failed(const Play& play, const std::string& host) {
    return play.recap.count(host) ? play.recap.at(host).at("failed") : -1;
}

// Text is held in pending until a result line claims it; a result for another host or a new TASK
// or PLAY heading drops it. A diff printed just before "changed: [one]" thus goes to one and not
// to the machine after it.
std::string saidOf(const std::string& output, const std::string& host) {
    static const std::regex result(R"(^(ok|changed|fatal|failed|skipping): \[([^\]]+)\])");
    std::istringstream lines(output);
    std::string pending;
    std::string said;
    for (std::string line; std::getline(lines, line);) {
        std::smatch found;
        if (std::regex_search(line, found, result)) {
            if (found[2] == host) {
                said += pending + line + "\n";
            }
            pending.clear();
        } else if (line.rfind("TASK [", 0) == 0 || line.rfind("PLAY", 0) == 0) {
            pending.clear();
        } else {
            pending += line + "\n";
        }
    }
    return said;
}

void AnsibleRoleTest::SetUp() {
    ::chmod(stage.path().c_str(), 0755);
}

void AnsibleRoleTest::give(
    const std::map<std::string, std::map<std::string, std::string>>& variables) const {
    // Ansible reads host_vars beside the inventory. The values stand in double quotes in YAML,
    // where a backslash or a double quote would not be taken literally.
    for (const auto& [name, values] : variables) {
        std::string text = "---\n";
        for (const auto& [variable, value] : values) {
            text += variable + ": \"" + value + "\"\n";
        }
        testsupport::writeFile(stage / ("hosts/host_vars/" + name + ".yml"), text);
    }
}

std::vector<Play> AnsibleRoleTest::plays(const std::vector<std::string>& machines,
                                         const std::vector<Step>& steps, const Around& around) {
    std::string script = "#!/bin/sh\n" + around.before + " || exit 1\n";
    for (const auto& step : steps) {
        // Colour is off because saidOf and recapOf match plain text from the start of a line.
        // Variables given with -e win over those in host_vars.
        std::string command = "env ANSIBLE_NOCOLOR=1 ANSIBLE_HOST_KEY_CHECKING=0 "
                              "ANSIBLE_LOCALHOST_WARNING=0 ansible-playbook -i " +
                              quoted(stage / "hosts/inventory") + " " + quoted(TEST_PLAYBOOK) +
                              " -e " + quoted("zorvane_vyx_drivers_state=" + step.state);
        for (const auto& option : step.options) {
            command += " " + quoted(option);
        }
        // Standard error is folded in so that warnings reach the play's text. A failed run does
        // not end the script, so later steps and the after commands still run.
        script += "echo '" + kPlayStart + "'\n" + command + " 2>&1\necho \"" + kPlayEnd + " $?\"\n";
    }
    script += around.after + "\n";
    testsupport::writeFile(stage / "plays.sh", script, 0755);
    std::vector<std::string> command{TEST_WITH_HOSTS, stage / "hosts"};
    command.insert(command.end(), machines.begin(), machines.end());
    command.insert(command.end(), {"--", stage / "plays.sh"});
    const auto result = testsupport::runSandboxed(stage.path(), command, "", 600);
    auto runs = splitPlays(result.output);
    EXPECT_EQ(runs.size(), steps.size()) << result.output;
    // Missing runs are filled with empty plays, so callers can index by step: failed gives -1 for
    // an empty one.
    runs.resize(steps.size());
    return runs;
}

Play AnsibleRoleTest::play(const std::vector<std::string>& machines, const std::string& state,
                           const std::string& package, const std::vector<std::string>& extra,
                           const Around& around) {
    Step step{state, {}};
    if (!package.empty()) {
        step.options = {"-e", "zorvane_vyx_drivers_package=" + package};
    }
    step.options.insert(step.options.end(), extra.begin(), extra.end());
    return plays(machines, {step}, around).front();
}

std::string AnsibleRoleTest::machine(const std::string& name, const std::string& path) const {
    return stage / ("hosts/" + name + "/" + path);
}

int AnsibleRoleTest::driverItems(const std::string& name) const {
    int count = 0;
    for (const auto& entry : testsupport::listFolder(machine(name, "xdg-autostart"))) {
        const auto body = testsupport::readFile(machine(name, "xdg-autostart/" + entry));
        count += body.find(testsupport::kBundle + "/AppRun") != std::string::npos;
    }
    return count;
}

bool AnsibleRoleTest::installed(const std::string& name) const {
    return testsupport::exists(machine(name, kFolder + "/Uninstall"));
}

std::string AnsibleRoleTest::installedVersion(const std::string& name) const {
    const auto manifest =
        testsupport::readFile(machine(name, kFolder + "/package-manifest.sha256"));
    return manifest.substr(0, manifest.find('\n'));
}

void AnsibleRoleTest::expectGone(const std::string& name) const {
    EXPECT_FALSE(testsupport::exists(machine(name, kFolder))) << name;
    EXPECT_EQ(0, driverItems(name)) << name;
}

void AnsibleRoleTest::deleteItems(const std::string& name) const {
    for (const auto& entry : testsupport::listFolder(machine(name, "xdg-autostart"))) {
        ::unlink(machine(name, "xdg-autostart/" + entry).c_str());
    }
}

Around AnsibleRoleTest::frozenDrivers(const std::vector<std::string>& names) const {
    Around around{"", ""};
    for (const auto& name : names) {
        const std::string pidFile = stage / ("frozen-" + name);
        // Frozen once it runs the bundle's program, not while it is still chroot.
        around.before += "chroot " + quoted(machine(name, "root")) + " " +
                         quoted(testsupport::kBundle + "/AppRun") +
                         " & driver=$!; echo $driver > " + quoted(pidFile) +
                         "; until readlink /proc/$driver/exe | grep -q '/AppRun$'; do sleep 0.1; "
                         "done; kill -STOP $driver && ";
        // SIGKILL ends a stopped process too. The process id comes from the file, since $driver
        // holds only the last machine's.
        around.after += "kill -KILL $(cat " + quoted(pidFile) + "); ";
    }
    // Completes the trailing && of the last machine, and gives a valid command when names is
    // empty.
    around.before += "true";
    around.after += "true";
    return around;
}

std::string AnsibleRoleTest::frozenPid(const std::string& name) const {
    const std::string pid = testsupport::readFile(stage / ("frozen-" + name));
    // The newline from echo is cut, so that the id can be put inside longer search texts.
    return pid.substr(0, pid.find('\n'));
}

} // namespace deploytest
