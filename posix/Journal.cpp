#include "posix/Journal.h"

#include "posix/Descriptor.h"
#include "posix/Eintr.h"
#include "posix/Files.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

// Entries go to journald over its native protocol (systemd.io's "Journal
// Native Protocol"): one datagram on its socket holds one entry. Speaking it
// here, rather than through libsystemd, spares every program of the package
// loading that library and the six it pulls in, a few milliseconds at each
// start.

namespace journal {

namespace {

constexpr const char* kSocket = "/run/systemd/journal/socket";

// Appends one field: "NAME=value\n", or, for a value that holds a newline,
// "NAME\n", the value's length as 64-bit little-endian, the value and "\n".
void appendField(std::string& entry, std::string_view name, std::string_view value) {
    entry += name;
    if (value.find('\n') == std::string_view::npos) {
        entry += '=';
    } else {
        entry += '\n';
        std::uint64_t length = value.size();
        for (int byte = 0; byte < 8; ++byte, length >>= 8) {
            entry += static_cast<char>(length & 0xff);
        }
    }
    entry += value;
    entry += '\n';
}

// Sends one datagram to journald: `piece` as its content, or the rights in
// `control` with no content; false with errno when it could not be sent.
bool sendDatagram(int socket, iovec* piece, void* control, std::size_t controlSize) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, kSocket, sizeof(address.sun_path) - 1);
    msghdr message{};
    message.msg_name = &address;
    message.msg_namelen = sizeof(address);
    message.msg_iov = piece;
    message.msg_iovlen = piece != nullptr ? 1 : 0;
    message.msg_control = control;
    message.msg_controllen = controlSize;
    return posix::retryOnEintr([&] { return ::sendmsg(socket, &message, MSG_NOSIGNAL); }) >= 0;
}

// An entry too large for one datagram travels in a sealed memory file whose
// descriptor is the datagram's only content, as the protocol asks.
void sendInMemoryFile(int socket, const std::string& entry) {
    const posix::Descriptor file(::memfd_create("journal-entry", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (!file.valid() || !posix::writeAll(file.get(), entry) ||
        ::fcntl(file.get(), F_ADD_SEALS,
                F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
        return;
    }
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    cmsghdr* header = reinterpret_cast<cmsghdr*>(control);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    const int fd = file.get();
    std::memcpy(CMSG_DATA(header), &fd, sizeof(fd));
    sendDatagram(socket, nullptr, control, sizeof(control));
}

} // namespace

Entry::Entry(std::string message, Priority priority)
    : m_message(std::move(message)), m_priority(priority) {}

Entry& Entry::field(std::string_view name, std::string_view value) {
    if (value.empty()) {
        return *this;
    }
    m_fields.emplace_back(JOURNAL_FIELD_PREFIX + std::string(name), std::string(value));
    return *this;
}

Entry& Entry::field(std::string_view name, long long value) {
    return field(name, std::to_string(value));
}

void Entry::send() const {
    std::string entry;
    appendField(entry, "MESSAGE", m_message);
    appendField(entry, "PRIORITY", std::to_string(static_cast<int>(m_priority)));
    appendField(entry, "SYSLOG_IDENTIFIER", JOURNAL_IDENTIFIER);
    for (const auto& [name, value] : m_fields) {
        appendField(entry, name, value);
    }
    const posix::Descriptor socket(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!socket.valid()) {
        return;
    }
    iovec piece{entry.data(), entry.size()};
    if (!sendDatagram(socket.get(), &piece, nullptr, 0) &&
        (errno == EMSGSIZE || errno == ENOBUFS)) {
        sendInMemoryFile(socket.get(), entry);
    }
}

} // namespace journal
