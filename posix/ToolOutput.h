#pragma once

// What a system tool run with privileges says: its answer to a question.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace posix {

// Runs argv as spawnPrivileged does (argv[0] an absolute path, the fixed
// environment), reading nothing and with its standard error going nowhere;
// what it wrote on standard output when it ended with status 0, or none when
// it could not run, ended otherwise, or said more than `maxBytes`.
std::optional<std::string> privilegedAnswer(const std::vector<std::string>& argv,
                                            std::size_t maxBytes);

} // namespace posix
