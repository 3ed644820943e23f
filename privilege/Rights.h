#pragma once

// The right to change what only root may: held at once by root; for anyone
// else granted on condition that the user passes polkit's administrator
// prompt, which the first privileged request shows by starting the login-item
// helper through pkexec (see HelperSession.h).

#include "privilege/Status.h"

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

namespace privilege {

class HelperSession;

enum class Route {
    Direct,        // this process is root and holds the right
    ThroughHelper, // ask the login-item helper, running as root
    Denied,        // not requested, refused, or no way to obtain it
};

class Rights {
public:
    Rights();
    ~Rights();
    Rights(const Rights&) = delete;
    Rights& operator=(const Rights&) = delete;

    // Asks for the right; false when it cannot be had. The prompt, when
    // `promptAllowed`, is shown when the right is first used, so that a run
    // that changes nothing never asks for a password.
    bool obtain(bool promptAllowed);

    // The route a change takes now.
    Route route() const;

    // Sends one request (see HelperProtocol.h) to the helper, which the first
    // request starts through pkexec; when Done, `*answer` holds the text of
    // the reply. A dismissed or impossible prompt, or a helper that stopped
    // answering, withdraws the right: later requests fail at once and nothing
    // more is asked.
    Status ask(const std::vector<std::string>& words, std::string* answer);

    // Root starts `command` itself, with the fixed environment of privileged
    // programs and its standard output on this process's standard error;
    // anyone else sends the helper `request`, which names the same command
    // and relays what it says to standard error. When Done, `*child` is a child process of this one
    // that ends when the command has ended, with its status; the caller reaps it.
    Status runAsRoot(const std::vector<std::string>& command,
                     const std::vector<std::string>& request, pid_t* child);

private:
    enum class State { NotRequested, Held, OnDemand, Withdrawn };

    Status openSession(HelperSession** session);
    void withdraw();
    template <typename Use> Status withSession(const Use& use);

    State m_state = State::NotRequested;
    std::unique_ptr<HelperSession> m_session;
};

// The route of a change made under `rights` (null: none were asked for).
Route routeOf(const Rights* rights);

// The login-item helper program installed beside this program's executable.
std::string helperPath();

} // namespace privilege
