#pragma once

// How this process may make changes that need the login-item right.

#include "Platform.h"

#include <string>
#include <vector>

namespace Privileges {

inline constexpr const char* kPkexec = "/usr/bin/pkexec";

enum class Route {
    Direct,        // this process is root and holds the right
    ThroughHelper, // ask the authorization's login-item helper, running as root
    Denied,        // not requested, refused, or no way to obtain it
};

// The route for a change made under `authorization` (null: no authorization).
Route changeRoute(AuthorizationRef authorization);

// The login-item helper program installed beside this program's executable.
std::string helperPath();

// Sends one request (see HelperProtocol.h) to the authorization's helper,
// which the first request starts through pkexec; on noErr `*answer` holds the
// text of the reply. A dismissed or impossible prompt, or a helper that
// stopped answering, withdraws the right: later requests fail at once and
// nothing more is asked.
OSStatus requestHelper(AuthorizationRef authorization, const std::vector<std::string>& words,
                       std::string* answer);

} // namespace Privileges
