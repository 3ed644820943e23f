#pragma once

// Uninstall without its toolkit and windows, for --yes and wherever no display
// can show the dialog: the texts come from the same catalogues, the run is the
// dialog's, and the outcome is told on standard error.
namespace Headless {

// Runs the uninstall without asking; the exit status that tells its outcome.
int uninstall();

// Asks the dialog's question on the terminal at standard input and, on yes,
// uninstalls as above. Changes nothing and ends with status 3 on no, and
// when there is no terminal to ask on (saying that --yes removes without
// asking).
int askThenUninstall();

} // namespace Headless
