#pragma once

#include "Uninstall/texts/OutcomeMessage.h"

#include <wx/dialog.h>
#include <wx/stopwatch.h>

#include <vector>

class wxScrolledWindow;
class wxStaticText;

// The message that tells the user how the uninstall ended: its text, beside an
// information sign when the run is complete and a warning sign when something
// is left, and an OK button; for accessibility clients a dialog, or an alert
// when something is left, that carries the text. Like the confirmation dialog
// it stays on top. The text wraps at a comfortable line length and the window
// stays within the screen's work area, the text scrolling, by whole lines,
// when it cannot fit. For its first moment it takes no answer, so that a key
// meant for the window before it does not dismiss it unseen. It is shown
// without a modal loop of its own, since the toolkit's modal loop begins by
// releasing the pointer through the input seat and crashes on a compositor
// that offers none; the main loop runs until it is answered. Answering it
// closes it and the windows it replaced, which ends the program.
class OutcomeDialog : public wxDialog {
public:
    OutcomeDialog(const OutcomeMessage& message, std::vector<wxTopLevelWindow*> replaced);

private:
    wxSizer* makeContent(const OutcomeMessage& message);
    bool limitToWorkArea();
    void letKeyboardScrollText();
    void markTextFocused(bool focused);
    bool inFirstMoment() const;
    void close();

    void OnShow(wxShowEvent& event);
    void OnOK(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);

    std::vector<wxTopLevelWindow*> m_Replaced;
    wxScrolledWindow* m_pTextArea = nullptr;
    wxStaticText* m_pText = nullptr;
    wxStopWatch m_ShownFor; // since it last showed

    wxDECLARE_EVENT_TABLE();
};

// Writes the message to standard error (writeOutcome) and shows it in an
// OutcomeDialog in place of the windows `replaced`, which stay hidden until
// then: an accessibility client may still hold their objects, and reaching a
// destroyed one would be an error in this program. The dialog shown.
OutcomeDialog* tellOutcome(const OutcomeMessage& message, std::vector<wxTopLevelWindow*> replaced);
