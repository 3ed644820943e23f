#include "UninstallApp.h"

#include "Catalogue.h"
#include "ConfirmDialog.h"
#include "DesktopWindow.h"
#include "UninstallRun.h"

#include <wx/log.h>

wxIMPLEMENT_APP_NO_MAIN(UninstallApp);

UninstallApp::UninstallApp() {
    // Before the toolkit starts GTK, which makes the first of these reports.
    dropSeatlessKeymapReports();
}

UninstallApp::~UninstallApp() {
    delete m_pLocale;
}

bool UninstallApp::Initialize(int& argc, wxChar** argv) {
    wxLogNull quiet;
    return wxApp::Initialize(argc, argv);
}

bool UninstallApp::OnInit() {
    // The base class's start-up is not called: main has read the arguments.
    enterInstallFolder();

    // The user's locale for the toolkit; the toolkit refuses to make one for
    // an unknown language (with an assertion box), and one whose C library
    // locale is missing would produce a warning box.
    int language = wxLocale::GetSystemLanguage();
    if (language == wxLANGUAGE_UNKNOWN) {
        language = wxLANGUAGE_ENGLISH_US;
    }
    {
        wxLogNull quiet;
        // Only the toolkit's own catalogue: wxWidgets 3.2 has no
        // wxLOCALE_CONV_ENCODING any more, as its strings are Unicode and
        // catalogues are converted whatever their encoding.
        m_pLocale = new wxLocale(language, wxLOCALE_LOAD_DEFAULT);
    }
    loadCatalogue();

    auto* dialog = new ConfirmDialog(nullptr, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                     wxDefaultSize, wxDEFAULT_DIALOG_STYLE);
    centreOnScreen(*dialog);
    SetTopWindow(dialog);
    dialog->Show();
    return true;
}

int UninstallApp::OnRun() {
    wxApp::OnRun();
    return m_exitStatus;
}
