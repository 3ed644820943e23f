#pragma once

#include "UninstallOutcome.h"

#include <wx/dialog.h>
#include <wx/gauge.h>
#include <wx/timer.h>

#include <functional>
#include <thread>

// The uninstall run with the small window that shows it is working: the
// product's name as its title, a short "uninstalling" text and a pulsing
// progress bar. The run goes on a thread of its own, so that the toolkit
// keeps drawing and answering while it lasts; its outcome comes back to this
// thread, where the window closes and the outcome message takes its place.
// The window shows only once the run has lasted half a second, so a quick run
// does not flash it; it has no title-bar buttons, since nothing may interrupt
// the run, and stays on top like the other windows.
class ProgressWindow : public wxDialog {
public:
    explicit ProgressWindow(const std::function<UninstallOutcome()>& run);
    ~ProgressWindow() override;

private:
    void OnRunEnded(const UninstallOutcome& outcome);
    void OnShowTime(wxTimerEvent& event);
    void OnPulse(wxTimerEvent& event);
    void OnClose(wxCloseEvent& event);

    wxGauge* m_pGauge;
    wxTimer m_showTimer;
    wxTimer m_pulseTimer;
    std::thread m_run;

    wxDECLARE_EVENT_TABLE();
};
