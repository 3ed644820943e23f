#pragma once

// Authorization of privileged work: administrator rights, held directly by
// root and obtained through polkit's pkexec otherwise.

#include "loginitems/OSStatus.h"

#include <sys/types.h>

using AuthorizationFlags = unsigned;
inline constexpr AuthorizationFlags kAuthorizationFlagDefaults = 0;
inline constexpr AuthorizationFlags kAuthorizationFlagInteractionAllowed = 1u << 0;
inline constexpr AuthorizationFlags kAuthorizationFlagExtendRights = 1u << 1;

namespace privilege {
class Rights;
}
// The rights of privilege/Rights.h, as the programs hold them.
using AuthorizationRef = privilege::Rights*;

// Creates an authorization that holds no right yet.
OSStatus AuthorizationCreate(AuthorizationRef* authorization);

// Asks for the named right: granted at once to root; for anyone else, with
// interaction allowed and rights extension, granted on condition that the user
// passes polkit's administrator prompt when the right is first used.
OSStatus AuthorizationCopyRights(AuthorizationRef authorization, const char* rightName,
                                 AuthorizationFlags flags);

// Starts `toolPath` with `arguments` (null-terminated, the tool's name not
// included) as root, directly when this process is root and through pkexec
// otherwise; on noErr `*child` is a child process that the caller must reap.
OSStatus AuthorizationExecuteWithPrivileges(AuthorizationRef authorization, const char* toolPath,
                                            const char* const* arguments, pid_t* child);

// Releases the authorization; null is accepted.
OSStatus AuthorizationFree(AuthorizationRef authorization);
