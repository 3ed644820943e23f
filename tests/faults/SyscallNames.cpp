/*
 * Translates system calls between name and number through one table, built on first use: a key
 * lookup one way, a linear search the other.
 */
#include "tests/faults/SyscallNames.h"

#include <cstdlib>
#include <map>

namespace {

const std::map<std::string, long>& numbers() {
    static const std::map<std::string, long> table{
#include "SyscallTable.inc"
    };
    return table;
}

} // namespace

long syscallNumber(const std::string& name) {
    const auto found = numbers().find(name);
    if (found != numbers().end()) {
        return found->second;
    }
    char* end = nullptr;
    const long number = std::strtol(name.c_str(), &end, 10);
    // Trailing text, a negative number or an empty name gives -1: "12x" stops at x.
    return !name.empty() && *end == '\0' && number >= 0 ? number : -1;
}

std::string syscallName(long number) {
    for (const auto& [name, known] : numbers()) {
        if (known == number) {
            return name;
        }
    }
    return "syscall_" + std::to_string(number);
}
