#pragma once

#include "Uninstall/run/UninstallOutcome.h"
#include "cli/CommandLine.h"

#include <wx/app.h>
#include <wx/intl.h>

#include <thread>

class ConfirmDialog;
class ProgressWindow;

// The uninstaller's dialog program: moves into the install folder, picks the
// user-interface language with its message catalogue, then asks, runs and
// tells, as the terminal does. Each window reports its answer here and this
// object alone opens the next one and holds the exit status: not confirmed
// until the dialog's OK ran the uninstall.
class UninstallApp : public wxApp {
public:
    UninstallApp();
    ~UninstallApp() override;

    // Runs the dialog program in this process: its exit status, or -1 when
    // the toolkit could not start (no display it can open).
    static int askThenUninstall(int argc, char** argv);

    // Starts the toolkit quietly: main tells the user when no display serves.
    bool Initialize(int& argc, wxChar** argv) override;
    bool OnInit() override;
    int OnRun() override;
    int OnExit() override;

private:
    void ask();
    void run();
    void tell(const UninstallOutcome& outcome);

    wxLocale* m_pLocale = nullptr;
    ConfirmDialog* m_pConfirm = nullptr;
    ProgressWindow* m_pProgress = nullptr;
    std::thread m_Run;
    int m_nExitStatus = CommandLine::kNotConfirmed;
};
