#pragma once

#include <wx/dialog.h>
#include <wx/gauge.h>
#include <wx/timer.h>

// The small window that shows the uninstall is working while it runs: the
// product's name as its title, a short "uninstalling" text and a pulsing
// progress bar. It shows only once the run has lasted half a second, so a
// quick run does not flash it; it has no title-bar buttons, since nothing may
// interrupt the run, and stays on top like the other windows. For
// accessibility clients it is a dialog described by its text.
class ProgressWindow : public wxDialog {
public:
    ProgressWindow();

    // Hides the window for good; it stays until the outcome message closes it.
    void runEnded();

private:
    void OnShowTime(wxTimerEvent& event);
    void OnPulse(wxTimerEvent& event);
    void OnClose(wxCloseEvent& event);

    wxGauge* m_pGauge;
    wxTimer m_ShowTimer;
    wxTimer m_PulseTimer;

    wxDECLARE_EVENT_TABLE();
};
