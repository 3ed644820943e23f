#pragma once

// Uninstall without windows, for --yes, --dry-run and wherever no display can
// show the dialog: the texts come from the same catalogues, through a console
// application object that starts no GUI, the run is the dialog's, and the
// outcome is told on standard error.

#include "Uninstall/run/UninstallOutcome.h"

namespace Headless {

// Runs the uninstall without asking; the exit status that tells its outcome.
// With `json` the outcome is also written on standard output as one JSON
// object (see OutcomeReport.h). With Changes::None it is a preview: the same
// looks, nothing changed, what it found told in the same ways.
int uninstall(bool json, Changes changes);

// The machine's part only, for the package manager's removal: stops every
// driver and removes the all-users login items; tells only what is left (or
// a preview's findings), and the JSON object when `json`.
int uninstallSystemOnly(bool json, bool keepItems, Changes changes);

// Asks the dialog's question on the terminal at standard input and, on yes,
// uninstalls as above. Changes nothing and ends with status 3 on no, and
// when there is no terminal to ask on (saying that --yes removes without
// asking).
int askThenUninstall();

} // namespace Headless
