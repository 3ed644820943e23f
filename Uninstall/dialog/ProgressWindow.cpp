#include "Uninstall/dialog/ProgressWindow.h"

#include "Uninstall/dialog/AccessibleWindow.h"
#include "Uninstall/dialog/DesktopWindow.h"

#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace {

enum { ID_SHOW_TIMER = 7101, ID_PULSE_TIMER };

// Long enough that a run which ends at once shows nothing; short enough that
// the user never waits without a sign of the run.
constexpr int kShowAfterMs = 500;
constexpr int kPulseEveryMs = 100;
constexpr int kBarWidth = 280;

} // namespace

ProgressWindow::ProgressWindow()
    : wxDialog(nullptr, wxID_ANY, L"Zorvane Vyx Drivers V7.0", wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSTAY_ON_TOP, wxDialogNameStr),
      m_ShowTimer(this, ID_SHOW_TIMER), m_PulseTimer(this, ID_PULSE_TIMER) {
    const wxString text = wxGetTranslation(L"正在卸载，请稍候…");
    auto* label = new wxStaticText(this, wxID_ANY, text);
    m_pGauge = new wxGauge(this, wxID_ANY, 100, wxDefaultPosition, wxSize(kBarWidth, -1));
    // The toolkit gives a progress bar no name of its own.
    nameForScreenReaders(*m_pGauge, text);
    presentAsPulsing(*m_pGauge);
    describeWindowBy(*this, ATK_ROLE_DIALOG, *label);

    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(label, 0, wxLEFT | wxRIGHT | wxTOP, 20);
    outer->Add(m_pGauge, 0, wxALL | wxEXPAND, 20);
    SetSizerAndFit(outer);
    // Nothing here takes input; the focus rests on the bar, which is named,
    // and never on the window's nameless client area.
    keepFocusOff(*this);
    holdFocus(*m_pGauge);
    centreOnScreen(*this);
    m_ShowTimer.StartOnce(kShowAfterMs);
}

void ProgressWindow::runEnded() {
    m_ShowTimer.Stop();
    m_PulseTimer.Stop();
    Hide();
}

void ProgressWindow::OnShowTime(wxTimerEvent& /*event*/) {
    m_pGauge->Pulse();
    Show();
    m_PulseTimer.Start(kPulseEveryMs);
}

void ProgressWindow::OnPulse(wxTimerEvent& /*event*/) {
    m_pGauge->Pulse();
}

// A window manager's close shortcut does not end the run: the window closes
// with the run's end.
void ProgressWindow::OnClose(wxCloseEvent& event) {
    if (event.CanVeto()) {
        event.Veto();
    }
}

// clang-format off
wxBEGIN_EVENT_TABLE(ProgressWindow, wxDialog)
    EVT_CLOSE(ProgressWindow::OnClose)
    EVT_TIMER(ID_SHOW_TIMER, ProgressWindow::OnShowTime)
    EVT_TIMER(ID_PULSE_TIMER, ProgressWindow::OnPulse)
wxEND_EVENT_TABLE();
// clang-format on
