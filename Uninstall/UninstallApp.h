#pragma once

#include "CommandLine.h"

#include <wx/app.h>
#include <wx/intl.h>

// The uninstaller's dialog program: moves into the install folder, picks the
// user-interface language with its message catalogue, and opens the
// confirmation dialog, whose handlers do the rest. The program's exit status
// is the one its answer set: not confirmed until the dialog's OK ran the
// uninstall.
class UninstallApp : public wxApp {
public:
    ~UninstallApp() override;

    // Starts the toolkit quietly: main tells the user when no display serves.
    bool Initialize(int& argc, wxChar** argv) override;
    bool OnInit() override;
    int OnRun() override;

    void SetExitStatus(int status) { m_exitStatus = status; }

private:
    wxLocale* m_pLocale = nullptr;
    int m_exitStatus = CommandLine::kNotConfirmed;
};

wxDECLARE_APP(UninstallApp);
