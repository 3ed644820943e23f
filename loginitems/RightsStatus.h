#pragma once

// The status codes of the login-item and authorization calls for the ends of
// privileged requests.

#include "loginitems/Platform.h"
#include "privilege/Status.h"

OSStatus statusOf(privilege::Status status);
