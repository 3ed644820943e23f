#pragma once

// Loads the dialog's module (see Uninstall/dialog/DialogModule.h) and runs it.
namespace DialogLoader {

// What askThenUninstall gives when the dialog could not start: the toolkit
// found no display it can open, or the module could not be loaded.
inline constexpr int kDialogDidNotStart = -1;

// The dialog program's exit status, or kDialogDidNotStart. The module is the
// one beside this program's file; a root run loads it only from a place that
// only root could have made or changed, and says on standard error why it
// did not load it.
int askThenUninstall(int argc, char** argv);

} // namespace DialogLoader
