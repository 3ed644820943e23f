/*
 * Derives the exit status: previews count blockers, runs count what is left.
 */
#include "Uninstall/run/UninstallOutcome.h"

#include "cli/CommandLine.h"

int UninstallOutcome::exitStatus() const {
    const bool done = dryRun ? blockers.empty() : complete();
    return done ? CommandLine::kComplete : CommandLine::kIncomplete;
}
