#pragma once

#include "Uninstall/texts/OutcomeMessage.h"

#include <wx/dialog.h>

#include <vector>

class wxScrolledWindow;
class wxStaticText;

// The message that tells the user how the uninstall ended: its text, a warning
// sign when something is left, and an OK button; for accessibility clients an
// alert that carries the text. Like the confirmation dialog it stays on top.
// The text wraps at a comfortable line length and the window stays within the
// screen's work area, the text scrolling when it cannot fit. It is shown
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
    void close();

    void OnOK(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);

    std::vector<wxTopLevelWindow*> m_Replaced;
    wxScrolledWindow* m_pTextArea = nullptr;
    wxStaticText* m_pText = nullptr;

    wxDECLARE_EVENT_TABLE();
};

// Writes the message to standard error (writeOutcome) and shows it in an
// OutcomeDialog in place of the windows `replaced`, which stay hidden until
// then: an accessibility client may still hold their objects, and reaching a
// destroyed one would be an error in this program. The dialog shown.
OutcomeDialog* tellOutcome(const OutcomeMessage& message, std::vector<wxTopLevelWindow*> replaced);
