#include "UninstallApp.h"

#include "CatalogueLanguages.h"
#include "ConfirmDialog.h"
#include "DesktopWindow.h"
#include "DriverPaths.h"

#include <wx/filefn.h>
#include <wx/log.h>
#include <wx/translation.h>

wxIMPLEMENT_APP(UninstallApp);

UninstallApp::UninstallApp() {
    // Before the toolkit starts GTK, which makes the first of these reports.
    dropSeatlessKeymapReports();
}

UninstallApp::~UninstallApp() {
    delete m_pLocale;
}

bool UninstallApp::OnInit() {
    // The base class's start-up is not called: the program takes no arguments.
    {
        // A missing install folder leaves the working directory as it was;
        // nothing is reported.
        wxLogNull quiet;
        wxSetWorkingDirectory(wxString::FromUTF8(DriverPaths::kInstallFolder));
    }

    if (!SetLanguage(wxLocale::GetSystemLanguage())) {
        SetLanguage(wxLANGUAGE_ENGLISH_US);
    }

    auto* dialog = new ConfirmDialog(nullptr, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                     wxDefaultSize, wxDEFAULT_DIALOG_STYLE);
    centreOnScreen(*dialog);
    SetTopWindow(dialog);
    dialog->Show();
    return true;
}

bool UninstallApp::SetLanguage(int language) {
    delete m_pLocale;
    m_pLocale = nullptr;
    // The toolkit refuses to make a locale for an unknown language (and says
    // so in an assertion box); there is no catalogue for it either.
    if (language == wxLANGUAGE_UNKNOWN) {
        return false;
    }

    // A language whose C library locale is not available on this machine would
    // otherwise produce a warning box; its catalogue still serves.
    wxLogNull quiet;
    m_pLocale = new wxLocale(language, wxLOCALE_LOAD_DEFAULT);
    // Relative to the working directory, the install folder.
    wxLocale::AddCatalogLookupPathPrefix(wxString::FromUTF8(DriverPaths::kCatalogFolder));
    const wxString catalogue = wxString::FromUTF8(DriverPaths::kCatalogName);
    const std::string name = wxLocale::GetLanguageCanonicalName(language).ToStdString();
    for (const auto& catalogueLanguage : catalogueLanguages(name)) {
        // The catalogue's language only; the locale stays the user's.
        wxTranslations::Get()->SetLanguage(wxString::FromUTF8(catalogueLanguage));
        m_pLocale->AddCatalog(catalogue);
        // AddCatalog also reports success when the language is the one the
        // program's texts are assumed to be written in and nothing was loaded.
        if (m_pLocale->IsLoaded(catalogue)) {
            return true;
        }
    }
    return false;
}
