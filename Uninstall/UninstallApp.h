#pragma once

#include <wx/app.h>
#include <wx/intl.h>

// The uninstaller's application object: moves into the install folder, picks
// the user-interface language with its message catalogue, and opens the
// confirmation dialog, whose handlers do the rest.
class UninstallApp : public wxApp {
public:
    UninstallApp();
    ~UninstallApp() override;

    bool OnInit() override;

    // Installs a locale for `language` with the program's catalogue in that
    // language or, where none ships, in the nearest one of the same language
    // (Traditional Chinese for Hong Kong); true when a catalogue was loaded.
    bool SetLanguage(int language);

private:
    wxLocale* m_pLocale = nullptr;
};

wxDECLARE_APP(UninstallApp);
