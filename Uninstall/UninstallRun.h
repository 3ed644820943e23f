#pragma once

#include "UninstallOutcome.h"

// The whole uninstall run behind the dialog's OK: reads the driver's process
// id from its configuration, then removes the package (see AppController).
// It blocks for seconds and touches no window, so the dialog runs it on a
// thread of its own.
UninstallOutcome runUninstall();
