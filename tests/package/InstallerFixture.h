#pragma once

// A fresh stage on which the tests run the self-extracting installer in the
// test sandbox, and what a run left there: the install folder, the all-users
// login items and any other change to the machine.

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace package {

// One run of the installer, as root unless `user` is named.
struct Invocation {
    std::vector<std::string> args;   // after the installer's "--"
    std::string user;                // empty: root
    std::string beforehand = "true"; // shell commands run in the sandbox first ($STAGE: the stage)
    std::string afterwards = "true"; // shell commands run in the sandbox after it
    std::vector<std::string> bundleOptions = {}; // the self-extracting archive's own, before "--"
};

class InstallerTest : public ::testing::Test {
protected:
    void SetUp() override;

    // The installer's status and its standard output and error, merged.
    testsupport::RunResult runInstaller(const Invocation& invocation = {});
    // The same, as root with nothing before or after, given the arguments after "--".
    testsupport::RunResult runWithOptions(const std::vector<std::string>& args);
    // Lays out this installer's own files at <stage>/<root>/Applications/<folder>,
    // root's and with the install rules' modes: what an earlier run would have
    // installed. False when that fails.
    bool plantPackage(const std::string& root = ".") const;
    // Runs shell commands in the stage folder, outside the sandbox; false when they fail.
    bool onStage(const std::string& commands) const;

    std::string folder() const;
    // The tree below the stage's /Applications (see treeOf).
    std::vector<std::string> installed() const;
    // The all-users login items' file names.
    std::vector<std::string> items() const;
    // The items whose program is the driver bundle's AppRun.
    int driverItems() const;
    // The package's command and manual pages that the runs left on the machine.
    std::vector<std::string> commandAndPages() const;
    // What the runs changed on the rest of the machine without a reason, the
    // command and manual pages apart.
    std::vector<std::string> unaccounted() const;

    testsupport::TempDir stage;
    testsupport::TempDir changes;
};

// The last line of `output`, without its line end.
std::string lastLine(std::string output);

} // namespace package
