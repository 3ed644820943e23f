#pragma once

// The dialog is built as a module of its own, `kFileName` beside the Uninstall
// program, which loads it only when a display can show the dialog: a run
// without windows (--yes, the question on a terminal) never loads the
// toolkit's GUI libraries, whose loading is most of such a run's start.
namespace DialogModule {

inline constexpr const char* kFileName = "uninstall-dialog.so";

// The one function the module exports, by this name: UninstallApp's
// askThenUninstall (see UninstallApp.h).
inline constexpr const char* kEntryName = "uninstall_dialog_ask_then_uninstall";
using Entry = int (*)(int argc, char** argv);

} // namespace DialogModule
