#pragma once

#include "OutcomeMessage.h"

#include <wx/dialog.h>

// The message that tells the user how the uninstall ended: its text, a warning
// sign when something is left, and an OK button. Like the confirmation dialog
// it stays on top. It is shown without a modal loop of its own, since the
// toolkit's modal loop begins by releasing the pointer through the input seat
// and crashes on a compositor that offers none; the main loop runs until it is
// answered, and closing it ends the program.
class OutcomeDialog : public wxDialog {
public:
    explicit OutcomeDialog(const OutcomeMessage& message);

private:
    void OnOK(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);

    wxDECLARE_EVENT_TABLE();
};

// Writes the message to standard error (writeOutcome) and shows it in an
// OutcomeDialog.
void tellOutcome(const OutcomeMessage& message);
