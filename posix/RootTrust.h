#pragma once

// The one rule for what root may trust on the file system: a place that only
// root could have made or changed. Root runs programs from such places and
// believes the files it reads there; anywhere else another user could have
// put their own program or text in the way. Root's shell scripts (the Debian
// package's maintainer scripts, the self-extracting installer) carry the same
// rule in the same words: root_distrust in packaging/root-trust.sh.

#include <optional>
#include <string>

namespace posix {

// Why root must not trust what the absolute `path` names, in one line, or none
// when it may: every component from "/" down to `path` itself exists, is
// root's, is writable by no group and no other user, and is no symbolic link.
// Each component is opened without following links and looked at through
// that descriptor, so a component swapped for a link is refused, not entered.
std::optional<std::string> untrustedByRoot(const std::string& path);

} // namespace posix
