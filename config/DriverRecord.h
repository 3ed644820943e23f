#pragma once

// What the driver records about itself in its configuration file.

#include <string>

// The process id that the driver wrote into the configuration file at `path`
// when it started, or 0 when the file records none.
int recordedDriverPid(const std::string& path);
