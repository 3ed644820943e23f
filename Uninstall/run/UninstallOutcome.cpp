/*
 * Maps a run's outcome to the process exit status through complete().
 */
#include "Uninstall/run/UninstallOutcome.h"

#include "cli/CommandLine.h"

int UninstallOutcome::exitStatus() const {
    return complete() ? CommandLine::kComplete : CommandLine::kIncomplete;
}
