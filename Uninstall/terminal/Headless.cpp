#include "Uninstall/terminal/Headless.h"

#include "Uninstall/run/OutcomeReport.h"
#include "Uninstall/run/UninstallRun.h"
#include "Uninstall/terminal/TerminalQuestion.h"
#include "Uninstall/texts/Catalogue.h"
#include "Uninstall/texts/OutcomeMessage.h"
#include "cli/CommandLine.h"

#include <wx/app.h>

#include <unistd.h>

#include <cstdio>

namespace {

// The toolkit's translation classes find catalogues through the standard
// paths of an application object; a console one starts no GUI.
class ConsoleApp {
public:
    ConsoleApp() { wxAppConsole::SetInstance(&m_App); }
    ~ConsoleApp() { wxAppConsole::SetInstance(nullptr); }
    ConsoleApp(const ConsoleApp&) = delete;
    ConsoleApp& operator=(const ConsoleApp&) = delete;

private:
    wxAppConsole m_App;
};

// Tells the outcome (or a preview's findings) on standard error, and as JSON
// on standard output when asked.
int tell(const UninstallOutcome& outcome, bool json) {
    writeOutcome(outcome.dryRun ? describePreview(outcome) : describeOutcome(outcome));
    if (json) {
        writeOutcomeJson(outcome);
    }
    return outcome.exitStatus();
}

} // namespace

namespace Headless {

int uninstall(bool json, Changes changes) {
    ConsoleApp app;
    enterInstallFolder();
    loadCatalogue();
    return tell(runUninstall("yes", changes), json);
}

int uninstallSystemOnly(bool json, bool keepItems, Changes changes) {
    ConsoleApp app;
    enterInstallFolder();
    loadCatalogue();
    const UninstallOutcome outcome = runSystemOnly(keepItems, changes);
    // Whoever removes the package says what became of it; only a failure is
    // told here, and a preview's findings.
    if (outcome.dryRun || !outcome.complete()) {
        return tell(outcome, json);
    }
    if (json) {
        writeOutcomeJson(outcome);
    }
    return outcome.exitStatus();
}

int askThenUninstall() {
    ConsoleApp app;
    enterInstallFolder();
    loadCatalogue();
    if (::isatty(STDIN_FILENO) == 0) {
        std::fputs("Uninstall: no display to show the question on and no terminal to ask it on; "
                   "nothing was changed. \"Uninstall --yes\" removes without asking.\n",
                   stderr);
        return CommandLine::kNotConfirmed;
    }
    if (!confirmOnTerminal(uninstallQuestion().utf8_string())) {
        return CommandLine::kNotConfirmed;
    }
    return tell(runUninstall("terminal"), false);
}

} // namespace Headless
