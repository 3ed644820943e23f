#pragma once

// The status codes of the login-item and authorization calls, and those of
// the ends of privileged requests.

#include "privilege/Status.h"

using OSStatus = int;
inline constexpr OSStatus noErr = 0;
inline constexpr OSStatus ioErr = -36;
inline constexpr OSStatus paramErr = -50;
inline constexpr OSStatus errAuthorizationInvalidRef = -60002;
inline constexpr OSStatus errAuthorizationDenied = -60005;
inline constexpr OSStatus errAuthorizationCanceled = -60006;
inline constexpr OSStatus errAuthorizationToolExecuteFailure = -60031;
inline constexpr OSStatus kLSItemUnresolvableErr = -10817;

OSStatus statusOf(privilege::Status status);
