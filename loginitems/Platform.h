#pragma once

// The platform services that the login-item operations and the programs rest
// on: authorization of privileged work, the login-item lists, and starting a
// tool with administrator rights.

#include "loginitems/Authorization.h"
#include "loginitems/SharedFileList.h"
