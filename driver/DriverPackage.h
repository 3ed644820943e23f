#pragma once

// Whether the Debian package owns the install folder. Such an install is the
// package manager's: only `dpkg --purge` may take it away, or dpkg would go on
// believing the package installed; any other install is removed with rm.
// The programs and the login-item helper decide it through this one function.

#include "posix/Answer.h"
#include "privilege/Rights.h"

#include <sys/types.h>

#include <string>

namespace DriverPackage {

// Yes when dpkg's own database holds the package with its files on the
// machine (any state but not-installed and config-files), No when it holds
// no such package. dpkg-query is asked for the package's status by name, with
// the fixed environment and clean start of privileged programs, so a caller's
// DPKG_ADMINDIR, PATH or ignored SIGCHLD cannot change the answer. It is
// asked only when the package's mark (DriverPaths::kPackageMark) is there:
// reading dpkg's whole database costs more than the rest of a small
// uninstall, and an install that the self-extracting installer made has no
// mark, so without it the answer is No. With the mark, a query that cannot be
// run (no dpkg-query), waited for, or read whole, or that fails otherwise than
// by finding no such package, is Unknown: neither rm nor dpkg may then remove
// the install.
posix::Answer ownsInstall();

// Why an Unknown of ownsInstall refuses a removal, in one line.
std::string unknownOwner();

// Starts dpkg --purge of the package (its files, and by its postrm what the
// driver made in the folder) as root under `rights`: directly when this
// process is root, through the helper otherwise. When Done, `*child` ends
// when the removal has ended, with dpkg's status.
privilege::Status startPurge(privilege::Rights* rights, pid_t* child);

} // namespace DriverPackage
