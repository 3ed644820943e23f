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

constexpr const char* kUsage =
    "usage: Uninstall [--yes|--dry-run [--system-only|--drivers-only] [--json] [--quiet]]\n"
    "                 [--help] [--version]\n";
constexpr const char* kHelp =
    "Removes Zorvane Vyx Drivers from this machine: stops the running driver,\n"
    "removes its login items, deletes the install folder with administrator rights\n"
    "and the user's preferences file, and tells the outcome.\n"
    "\n"
    "With a display it asks in a dialog; without one, on the terminal.\n"
    "\n"
    "  -y, --yes      remove without asking; no window, the outcome on standard error\n"
    "      --system-only  with --yes: only stop every driver and remove the all-users\n"
    "                 login items, as the Debian package's removal does; files, the\n"
    "                 users' own items and preferences stay\n"
    "      --drivers-only  with --yes: only stop every driver, as the Debian\n"
    "                 package's upgrade does; the login items stay\n"
    "  -n, --dry-run  change nothing and ask nothing: make the same looks as --yes\n"
    "                 and tell what it would remove and stop, and what would keep it\n"
    "                 from that (a driver that cannot end, a folder it may not\n"
    "                 remove, dpkg's lock held by another package manager)\n"
    "      --json     with --yes or --dry-run: also write the outcome on standard\n"
    "                 output as one JSON object (status, each thing removed or left;\n"
    "                 for --dry-run each thing it would remove, stop or be kept from)\n"
    "  -q, --quiet    with --yes or --dry-run: write nothing on standard error; the\n"
    "                 exit status (and --json's object) still tell the outcome\n"
    "  -h, --help     show this help and change nothing\n"
    "      --version  show the package's name and version and change nothing\n"
    "\n"
    "--system-only and --drivers-only go with --dry-run as with --yes.\n"
    "\n"
    "Exit status: 0 everything removed, 1 something is left (the outcome names it),\n"
    "2 usage error, 3 not confirmed (nothing changed); for --dry-run 0 when nothing\n"
    "would keep it from removing everything, 1 when something would.\n";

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
    const auto parsed = CommandLine::parse(
        {argv + 1, argv + argc}, CommandLine::kKnowsYes | CommandLine::kKnowsSystemOnly |
                                     CommandLine::kKnowsDriversOnly | CommandLine::kKnowsJson |
                                     CommandLine::kKnowsQuiet | CommandLine::kKnowsDryRun);
    if (const auto status = CommandLine::answerWithoutRunning(parsed, "Uninstall", kUsage, kHelp)) {
        return *status;
    }
    if (const char* option = optionWithoutYes(parsed)) {
        std::fprintf(stderr, "Uninstall: %s goes with --yes or --dry-run\n%s", option, kUsage);
        return CommandLine::kUsage;
    }
    if (parsed.systemOnly && parsed.driversOnly) {
        std::fprintf(stderr, "Uninstall: --system-only or --drivers-only, not both\n%s", kUsage);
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
