#pragma once

// dpkg's locks as apt and dpkg take them: a write lock (fcntl) on the whole
// of the frontends' lock file, lock-frontend, and on the whole of the
// database's, lock, both in dpkg's own folder. While another package manager
// holds one (apt, unattended-upgrades, PackageKit), dpkg cannot purge the
// package. Only root may look at them. The folder is found as apt finds it,
// as that of dpkg's status file in apt's configuration (apt-config): its
// contents are dpkg's, and no program but dpkg names its path. Where apt
// cannot tell it, no lock is looked at, and dpkg itself refuses a purge
// while another package manager holds its lock.

#include <chrono>
#include <optional>
#include <string>

namespace PackageLock {

// How long a removal waits for another package manager to finish: as long as
// Ansible's apt waits for the same lock.
inline constexpr std::chrono::seconds kPatience{60};

// A lock that dpkg could not take now.
struct Held {
    std::string lock; // the lock file
    int pid = 0;      // its holder, where this process's namespace shows one
    std::string why;  // "held by process 12 (apt-get)", or why it cannot be told
};

// The first of dpkg's locks that is held now; none when dpkg could take both
// (or apt cannot tell where they are). A lock that cannot be looked at counts
// as held: unknown is never free.
std::optional<Held> held();

// Waits until dpkg could take both locks, for at most `patience`, saying once
// on standard error that it waits and for whom. The lock still held at the
// end, or none when dpkg can act.
std::optional<Held> waitUntilFree(std::chrono::milliseconds patience);

} // namespace PackageLock
