#pragma once

// How this process may make changes that need the login-item right.

#include "Platform.h"

#include <string>
#include <vector>

namespace Privileges {

inline constexpr const char* kPkexec = "/usr/bin/pkexec";

enum class Route {
    Direct,        // this process is root and holds the right
    ThroughHelper, // run the login-item helper as root through pkexec
    Denied,        // not requested, refused, or no way to obtain it
};

// The route for a change made under `authorization` (null: no authorization).
Route changeRoute(AuthorizationRef authorization);

// The login-item helper program installed beside this program's executable.
std::string helperPath();

// Runs the helper as root through pkexec with `arguments`; on noErr `*output`
// holds what it printed. A dismissed or impossible prompt withdraws the right,
// so the user is not asked again for the same authorization.
OSStatus runHelper(AuthorizationRef authorization, const std::vector<std::string>& arguments,
                   std::string* output);

} // namespace Privileges
