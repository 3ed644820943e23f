#pragma once

// The names of this machine's system calls, as <asm/unistd_64.h> has them.

#include <string>

// The number of the system call named `name`, or of the number `name` itself;
// -1 for neither.
long syscallNumber(const std::string& name);

// The name of system call `number`, or "syscall_NUMBER".
std::string syscallName(long number);
