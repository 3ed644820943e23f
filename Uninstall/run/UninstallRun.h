#pragma once

#include "Uninstall/run/UninstallOutcome.h"

// The uninstall run as every way of confirming it starts it (the dialog's OK,
// the terminal's yes, --yes), and the exit status that tells its outcome.

// Makes the install folder the working directory, against which the
// catalogues and the driver's configuration file are found; when it is
// missing, or root may not believe it (see InstallFolder.h, said on standard
// error), the working directory stays as it was and neither is read.
void enterInstallFolder();

// Whether enterInstallFolder entered it.
bool inInstallFolder();

// Reads the driver's process id from its configuration file (0 when there is
// none) and runs AppController::UninstallProgress for it; the journal's
// summary names `way`, how the run was confirmed. It blocks for seconds and
// touches no window, so the dialog runs it on a thread of its own. A preview
// (Changes::None) changes nothing and records nothing.
UninstallOutcome runUninstall(const char* way, Changes changes = Changes::Make);

// The same for AppController::stopDriversAndSystemItems: every driver stopped and,
// unless `keepItems`, the all-users items removed; nothing else.
UninstallOutcome runSystemOnly(bool keepItems, Changes changes = Changes::Make);
