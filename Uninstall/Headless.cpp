#include "Headless.h"

#include "Catalogue.h"
#include "CommandLine.h"
#include "OutcomeMessage.h"
#include "TerminalQuestion.h"
#include "UninstallRun.h"

#include <wx/app.h>

#include <unistd.h>

#include <cstdio>

namespace {

// The toolkit's translation classes find catalogues through the standard
// paths of an application object; a console one starts no GUI.
class ConsoleApp {
public:
    ConsoleApp() { wxAppConsole::SetInstance(&m_app); }
    ~ConsoleApp() { wxAppConsole::SetInstance(nullptr); }
    ConsoleApp(const ConsoleApp&) = delete;
    ConsoleApp& operator=(const ConsoleApp&) = delete;

private:
    wxAppConsole m_app;
};

int uninstallAndTell() {
    const UninstallOutcome outcome = runUninstall();
    writeOutcome(describeOutcome(outcome));
    return exitStatusOf(outcome);
}

} // namespace

namespace Headless {

int uninstall() {
    ConsoleApp app;
    enterInstallFolder();
    loadCatalogue();
    return uninstallAndTell();
}

int uninstallSystemOnly() {
    ConsoleApp app;
    enterInstallFolder();
    loadCatalogue();
    const UninstallOutcome outcome = runSystemOnly();
    // Whoever removes the package says what became of it; only a failure is told here.
    if (!outcome.complete()) {
        writeOutcome(describeOutcome(outcome));
    }
    return exitStatusOf(outcome);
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
    return uninstallAndTell();
}

} // namespace Headless
