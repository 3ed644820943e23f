// The installer: a windowless program that registers the driver application as
// a login item of every user and quits. It ends with status 0 when the
// driver's all-users login item is there at the end (added now or already
// there), with 1 and the reason on standard error otherwise, and with 2 and
// nothing done when its arguments are not understood. An item that an
// administrator disabled (Hidden=true) is there: no second one is added. With
// --check it only looks: 0 when the item is there, 1 when it is not, 3 when it
// is there but disabled.

#include "cli/CommandLine.h"
#include "install/Controller.h"
#include "posix/Journal.h"
#include "posix/RootStart.h"

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <cstdio>

namespace {

// The run's summary entry in the journal.
void recordRun(const std::optional<std::string>& failure) {
    journal::Entry(failure ? "install: " + *failure : "install: the all-users login item is there",
                   failure ? journal::Priority::Warning : journal::Priority::Notice)
        .field("ACTION", "install")
        .field("OUTCOME", failure ? "missing" : "present")
        .field("STATUS", failure ? CommandLine::kIncomplete : CommandLine::kComplete)
        .field("REASON", failure.value_or(""))
        .send();
}

int installLoginItem() {
    Controller controller;
    const auto failure = controller.awakeFromNib();
    recordRun(failure);
    if (failure) {
        std::fprintf(stderr, "install: %s\n", failure->c_str());
        return CommandLine::kIncomplete;
    }
    return CommandLine::kComplete;
}

// The state as --check --json tells it: the item under the key of its state,
// with its entry file when there is one.
void writeCheckJson(const Controller::DriverItem& found, int status) {
    const nlohmann::json item{
        {"kind", "all-users-login-item"},
        {"path", found.file.empty() ? std::string("/etc/xdg/autostart") : found.file}};
    const auto listedWhen = [&](Controller::ItemState state) {
        return found.state == state ? nlohmann::json::array({item}) : nlohmann::json::array();
    };
    const nlohmann::json json{{"program", "install"},
                              {"status", status},
                              {"present", listedWhen(Controller::ItemState::Present)},
                              {"disabled", listedWhen(Controller::ItemState::Disabled)},
                              {"missing", listedWhen(Controller::ItemState::Missing)}};
    CommandLine::writeJsonLine(json);
}

int checkLoginItem(bool json) {
    const Controller controller;
    const auto item = controller.driverLoginItem();
    int status = CommandLine::kComplete;
    switch (item.state) {
    case Controller::ItemState::Present:
        break;
    case Controller::ItemState::Disabled:
        std::fprintf(stderr, "install: the driver's all-users login item is disabled "
                             "(Hidden=true)\n");
        status = CommandLine::kDisabled;
        break;
    case Controller::ItemState::Missing:
        std::fprintf(stderr, "install: the driver's all-users login item is missing\n");
        status = CommandLine::kIncomplete;
        break;
    }
    if (json) {
        writeCheckJson(item, status);
    }
    return status;
}

} // namespace

int main(int argc, char** argv) {
    // Root keeps nothing of its caller's process (see RootStart.h).
    if (::geteuid() == 0) {
        posix::startAsRoot();
    }
    const auto& face = CommandLine::kInstallFace;
    const auto parsed = CommandLine::parse({argv + 1, argv + argc}, face);
    if (const auto status = CommandLine::answerWithoutRunning(parsed, face)) {
        return *status;
    }
    if (parsed.json && !parsed.check) {
        std::fprintf(stderr, "install: --json goes with --check\n%s",
                     CommandLine::usageText(face).c_str());
        return CommandLine::kUsage;
    }
    if (parsed.quiet) {
        CommandLine::silenceStandardError();
    }
    return parsed.check ? checkLoginItem(parsed.json) : installLoginItem();
}
