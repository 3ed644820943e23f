#include "Uninstall/dialog/UninstallApp.h"

#include "Uninstall/dialog/ConfirmDialog.h"
#include "Uninstall/dialog/DesktopWindow.h"
#include "Uninstall/dialog/OutcomeDialog.h"
#include "Uninstall/dialog/ProgressWindow.h"
#include "Uninstall/run/UninstallRun.h"
#include "Uninstall/texts/Catalogue.h"
#include "Uninstall/texts/OutcomeMessage.h"

#include <wx/log.h>

wxIMPLEMENT_APP_NO_MAIN(UninstallApp);

UninstallApp::UninstallApp() {
    // Before the toolkit starts GTK, which makes the first of these reports.
    dropSeatlessKeymapReports();
}

UninstallApp::~UninstallApp() {
    delete m_pLocale;
}

int UninstallApp::askThenUninstall(int argc, char** argv) {
    return wxEntry(argc, argv);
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
        // Only the toolkit's own catalogue. wxLOCALE_CONV_ENCODING still
        // exists in wxWidgets 3.2 but is ignored: its strings are Unicode and
        // catalogues are converted whatever their encoding, so it is left out.
        m_pLocale = new wxLocale(language, wxLOCALE_LOAD_DEFAULT);
    }
    loadCatalogue();
    ask();
    return true;
}

int UninstallApp::OnRun() {
    wxApp::OnRun();
    return m_nExitStatus;
}

// The windows cannot close while the run lasts, but the display may go away.
int UninstallApp::OnExit() {
    if (m_Run.joinable()) {
        m_Run.join();
    }
    return wxApp::OnExit();
}

void UninstallApp::ask() {
    m_pConfirm = new ConfirmDialog(nullptr, wxID_ANY, wxEmptyString);
    m_pConfirm->whenConfirmed([this] { run(); });
    centreOnScreen(*m_pConfirm);
    SetTopWindow(m_pConfirm);
    m_pConfirm->Show();
}

// The run goes on a thread of its own, so that the toolkit keeps drawing and
// answering while it lasts; its outcome comes back to this thread.
void UninstallApp::run() {
    m_pProgress = new ProgressWindow();
    m_Run = std::thread([this] {
        const UninstallOutcome outcome = runUninstall("dialog");
        CallAfter([this, outcome] { tell(outcome); });
    });
}

// The windows that led here stay, hidden, until the outcome is answered: an
// accessibility client may still hold their objects.
void UninstallApp::tell(const UninstallOutcome& outcome) {
    m_Run.join();
    m_pProgress->runEnded();
    m_nExitStatus = outcome.exitStatus();
    SetTopWindow(tellOutcome(describeOutcome(outcome), {m_pConfirm, m_pProgress}));
}
