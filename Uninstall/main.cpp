// The uninstaller's entry: starts clean when it runs as root, reads the
// arguments before anything else starts, then asks in the dialog where a
// display can show it, else on the terminal, or runs without asking for --yes.

#include "Uninstall/DialogLoader.h"
#include "Uninstall/RootSession.h"
#include "Uninstall/terminal/Headless.h"
#include "cli/CommandLine.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

// A variable set to an empty string counts as unset. A true answer means that a display is named,
// not that it opens; askInDialog covers the case where the dialog cannot start.
bool displayNamed() {
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') {
            return true;
        }
    }
    return false;
}

// The first option given that only a run without asking takes, without
// --yes or --dry-run.
const char* optionWithoutYes(const CommandLine::Parsed& parsed) {
    if (parsed.yes || parsed.dryRun) {
        return nullptr;
    }
    return parsed.systemOnly    ? "--system-only"
           : parsed.driversOnly ? "--drivers-only"
           : parsed.json        ? "--json"
           : parsed.quiet       ? "--quiet"
                                : nullptr;
}

// Turns to the terminal for the one status that says the dialog did not start. Any other status is
// final, so a user who declined in the dialog is not asked a second time.
int askInDialog(int argc, char** argv) {
    const int status = DialogLoader::askThenUninstall(argc, argv);
    return status == DialogLoader::kDialogDidNotStart ? Headless::askThenUninstall() : status;
}

// Where the question is asked: in the dialog when a display is named and, for
// root, the session is root's own; otherwise on the terminal. `othersSession`
// is why root's session is another user's, if it is.
int ask(int argc, char** argv, bool display, const std::optional<std::string>& othersSession) {
    if (display && othersSession) {
        std::fprintf(stderr,
                     "Uninstall: running as root in another user's session (%s), so the dialog "
                     "is not started; the question is asked on the terminal\n",
                     othersSession->c_str());
    }
    return display && !othersSession ? askInDialog(argc, argv) : Headless::askThenUninstall();
}

} // namespace

int main(int argc, char** argv) {
    // Decided before root's start, which keeps the display's variables only
    // for a dialog in root's own session.
    const bool root = ::geteuid() == 0;
    const bool display = displayNamed();
    const auto othersSession =
        root && display ? RootSession::anotherUsersSession() : std::optional<std::string>();
    if (root) {
        RootSession::start(display && !othersSession);
    }
    const auto& face = CommandLine::kUninstallFace;
    const auto parsed = CommandLine::parse({argv + 1, argv + argc}, face);
    if (const auto status = CommandLine::answerWithoutRunning(parsed, face)) {
        return *status;
    }
    if (const char* option = optionWithoutYes(parsed)) {
        std::fprintf(stderr, "Uninstall: %s goes with --yes or --dry-run\n%s", option,
                     CommandLine::usageText(face).c_str());
        return CommandLine::kUsage;
    }
    if (parsed.systemOnly && parsed.driversOnly) {
        std::fprintf(stderr, "Uninstall: --system-only or --drivers-only, not both\n%s",
                     CommandLine::usageText(face).c_str());
        return CommandLine::kUsage;
    }
    if (parsed.quiet) {
        CommandLine::silenceStandardError();
    }
    if (parsed.yes || parsed.dryRun) {
        const Changes changes = parsed.dryRun ? Changes::None : Changes::Make;
        if (parsed.systemOnly || parsed.driversOnly) {
            return Headless::uninstallSystemOnly(parsed.json, parsed.driversOnly, changes);
        }
        return Headless::uninstall(parsed.json, changes);
    }
    return ask(argc, argv, display, othersSession);
}
