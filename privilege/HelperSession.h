#pragma once

// The privileged session of one holder of rights (see Rights.h): the
// login-item helper started as root through pkexec, whose prompt is the only
// one of the session, with a socket on the helper's standard input and output. The helper ends when
// the socket closes: when the session ends, and when this process dies.

#include "posix/Descriptor.h"
#include "privilege/Status.h"
#include "privilege/protocol/LineChannel.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace privilege {

// The program that shows polkit's prompt and starts the helper as root.
inline constexpr const char* kPkexec = "/usr/bin/pkexec";

class HelperSession {
public:
    // Starts the helper and waits for its hello; null with `*status` set when
    // the prompt was refused or dismissed (Cancelled) or the
    // helper could not start, after one line on standard error saying why.
    static std::unique_ptr<HelperSession> start(const std::string& helperPath, Status* status);

    // Closes the channel and reaps the helper; what pkexec wrote on its
    // standard error then follows on this program's.
    ~HelperSession();
    HelperSession(const HelperSession&) = delete;
    HelperSession& operator=(const HelperSession&) = delete;

    // Sends one request; when Done `*answer` holds the text of the helper's
    // "ok". A refused request gives Refused; a failed channel ends the session.
    Status request(const std::vector<std::string>& words, std::string* answer);

    // Asks the helper to run a tool; when Done `*relay` is a child of this
    // process that ends when the tool has ended, with its exit status.
    Status runTool(const std::vector<std::string>& words, pid_t* relay);

    // True once the channel failed: nothing more can be asked of this session.
    bool ended() const { return !m_fd.valid(); }

private:
    HelperSession(posix::Descriptor fd, pid_t helper, posix::Descriptor errors)
        : m_fd(std::move(fd)), m_helper(helper), m_reader(m_fd.get()), m_errors(std::move(errors)) {
    }

    Status readReply(std::string* answer);
    int relayToolStatus();
    void awaitRelay();
    int end();

    posix::Descriptor m_fd;
    pid_t m_helper;
    pid_t m_relay = -1;
    LineChannel::Reader m_reader;
    // The standard error of pkexec (see start).
    posix::Descriptor m_errors;
};

} // namespace privilege
