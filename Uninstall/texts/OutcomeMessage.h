#pragma once

#include "Uninstall/run/UninstallOutcome.h"

#include <wx/string.h>

// What the user is asked before an uninstall run and told when it has ended,
// in the dialog and on the terminal alike.

// The question whose yes starts the run.
wxString uninstallQuestion();

// That the run is complete, or that it did not finish and what is still there.
struct OutcomeMessage {
    wxString text;
    wxString caption;
    bool somethingLeft = false; // the dialog shows a warning sign beside it
};

OutcomeMessage describeOutcome(const UninstallOutcome& outcome);

// What a preview found: what a run would remove and stop, and what would
// keep it from that (somethingLeft then).
OutcomeMessage describePreview(const UninstallOutcome& outcome);

// Writes the message's text to standard error, one line per line of the
// message, in UTF-8: also where no window shows it, the outcome is known.
void writeOutcome(const OutcomeMessage& message);
