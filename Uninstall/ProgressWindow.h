#pragma once

#include <wx/dialog.h>
#include <wx/gauge.h>
#include <wx/timer.h>

// The small window that shows the uninstall run is working: the product's
// name as its title, a short "uninstalling" text and a pulsing progress bar.
// It shows only once the run has lasted half a second, so a quick run does
// not flash it; it has no title-bar buttons, since nothing may interrupt the
// run, stays on top like the other windows, and is closed with Destroy when
// the outcome is known.
class ProgressWindow : public wxDialog {
public:
    ProgressWindow();

private:
    void OnShowTime(wxTimerEvent& event);
    void OnPulse(wxTimerEvent& event);
    void OnClose(wxCloseEvent& event);

    wxGauge* m_pGauge;
    wxTimer m_showTimer;
    wxTimer m_pulseTimer;

    wxDECLARE_EVENT_TABLE();
};
