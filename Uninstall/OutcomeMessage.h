#pragma once

#include "UninstallOutcome.h"

#include <wx/string.h>

// What the user is told when an uninstall run has ended: that it is complete,
// or that it did not finish and what is still there.
struct OutcomeMessage {
    wxString text;
    wxString caption;
    long style = 0; // message box style
};

OutcomeMessage describeOutcome(const UninstallOutcome& outcome);
