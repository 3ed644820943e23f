#include "posix/Descriptor.h"

#include <unistd.h>

namespace posix {

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
    if (this != &other) {
        reset(other.release());
    }
    return *this;
}

int Descriptor::release() {
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

// close is not retried on EINTR: Linux has released the descriptor by then,
// and a second close could hit one that another thread just opened.
void Descriptor::reset(int fd) {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
    m_fd = fd;
}

} // namespace posix
