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

int askThenUninstall() {
    ConsoleApp app;
    enterInstallFolder();
    const std::string language = loadCatalogue();
    if (::isatty(STDIN_FILENO) == 0) {
        std::fputs("Uninstall: no display to show the question on and no terminal to ask it on; "
                   "nothing was changed. \"Uninstall --yes\" removes without asking.\n",
                   stderr);
        return CommandLine::kNotConfirmed;
    }
    if (!confirmOnTerminal(uninstallQuestion().utf8_string(), language)) {
        return CommandLine::kNotConfirmed;
    }
    return uninstallAndTell();
}

} // namespace Headless
