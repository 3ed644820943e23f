#pragma once

// A system call that a signal interrupted (-1 with EINTR) is made again, so
// that no caller writes that loop itself. close() is the exception: see
// Descriptor.

#include <cerrno>

namespace posix {

// Calls `call` until it returns something other than -1 with errno EINTR; its result.
template <typename Call> auto retryOnEintr(Call call) -> decltype(call()) {
    decltype(call()) result;
    do {
        result = call();
    } while (result == -1 && errno == EINTR);
    return result;
}

} // namespace posix
