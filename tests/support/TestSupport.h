#pragma once

// Helpers shared by the tests: temporary folders, small file operations, and
// running built programs inside the test sandbox.

#include "tests/support/Folders.h"
#include "tests/support/Journal.h"
#include "tests/support/Staging.h"
#include "tools/support/PosixSupport.h"

#include <sys/types.h>

#include <string>
#include <vector>

namespace testsupport {

void writeFile(const std::string& path, const std::string& content, unsigned mode = 0644);
using support::exists;
using support::readFile;

struct RunResult {
    int status = -1; // exit status, or -1 when the command did not exit normally
    std::string output;
};

// Runs `command` without a shell and collects its standard output.
RunResult run(const std::vector<std::string>& command);

// Runs `command` in the test sandbox on `stage` (see tools/sandbox/run-sandboxed),
// as `user` when one is named, with a time limit that turns a hang into a failure.
RunResult runSandboxed(const std::string& stage, const std::vector<std::string>& command,
                       const std::string& user = "", int timeoutSeconds = 60);

// runSandboxed with the C library locales compiled in `locales` (see
// compileLocales) as the machine's own inside the sandbox, where programs
// run as root find them: those take no LOCPATH.
RunResult runSandboxedWithLocales(const std::string& stage, const std::string& locales,
                                  const std::vector<std::string>& command,
                                  const std::string& user = "", int timeoutSeconds = 60);

// Runs `command` in the test sandbox on `stage` like runSandboxed, and copies
// what it changed on the rest of the machine (the overlay's upper layer) into
// the folder `changes`, empty at first: a later run given the same folder
// starts from the machine as the earlier ones left it.
RunResult runSandboxedKeepingChanges(const std::string& stage, const std::string& changes,
                                     const std::vector<std::string>& command,
                                     const std::string& user = "", int timeoutSeconds = 120);

// Starts `command` in the test sandbox on `stage` without waiting for it, as
// the leader of a process group of its own; -1 when it could not start. End
// it with stopSandboxed.
pid_t startSandboxed(const std::string& stage, const std::vector<std::string>& command);

// Ends what startSandboxed started, with everything in its sandbox, and reaps it.
void stopSandboxed(pid_t sandbox);

// The processes that descend from `ancestor`, children before grandchildren.
std::vector<pid_t> descendants(pid_t ancestor);

// The path of the program that process `pid` runs, as that process sees it
// (inside its sandbox); empty when it has gone.
std::string programOf(pid_t pid);

// The id that process `pid` has in its own process-id namespace (the
// sandbox's), which is what the process itself reports.
pid_t sandboxPid(pid_t pid);

// The process that runs `program` and has the id `inSandbox` in its sandbox,
// by its id as the test sees it; -1 when there is none.
pid_t processInSandbox(pid_t inSandbox, const std::string& program);

// The build folder's program folder, which the sandbox makes visible.
std::string programPath(const std::string& name);

// Lays out the install folder in `stage` with the project's install rules, as
// the sandbox shows it at its fixed path: <stage>/Applications/Zorvane Vyx
// Drivers. Throws when the install fails.
void stagePackage(const std::string& stage);

// Everything in `stage` that the programs may change, one line per file or
// folder with its type, size and mode, sorted; the driver's configuration,
// which the driver writes and the programs only read, is left out.
std::string stageState(const std::string& stage);

// Compiles C library locales into `folder` (for LOCPATH, or the sandbox's
// --locales) where they are not
// there yet: each pair is (source locale, name), the name without ".UTF-8"
// (("zh_HK", "zh_MO") makes Macao's from Hong Kong's); returns `folder`.
std::string compileLocales(const std::string& folder,
                           const std::vector<std::pair<std::string, std::string>>& locales);

// The self-extracting installer that the build made.
std::string packageInstallerPath();

} // namespace testsupport
