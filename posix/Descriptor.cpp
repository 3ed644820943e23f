#include "Descriptor.h"

#include <fcntl.h>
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

Pipe makePipe() {
    int fds[2] = {-1, -1};
    Pipe pipe;
    if (::pipe2(fds, O_CLOEXEC) == 0) {
        pipe.read.reset(fds[0]);
        pipe.write.reset(fds[1]);
    }
    return pipe;
}

} // namespace posix
