#include "privilege/Rights.h"

#include "posix/Files.h"
#include "posix/Spawn.h"
#include "privilege/HelperSession.h"

#include <unistd.h>

namespace privilege {

namespace {

bool isExecutable(const std::string& path) {
    return ::access(path.c_str(), X_OK) == 0;
}

} // namespace

// Defined here, where HelperSession is a complete type, as the unique_ptr member needs that to
// destroy it.
Rights::Rights() = default;
Rights::~Rights() = default;

bool Rights::obtain(bool promptAllowed) {
    if (::geteuid() == 0) {
        m_state = State::Held;
        return true;
    }
    if (promptAllowed && m_state != State::Withdrawn && isExecutable(kPkexec) &&
        isExecutable(helperPath())) {
        m_state = State::OnDemand;
        return true;
    }
    return false;
}

Route Rights::route() const {
    switch (m_state) {
    case State::Held:
        return Route::Direct;
    case State::OnDemand:
        return Route::ThroughHelper;
    // Both a right never obtained and one withdrawn end up here.
    default:
        return Route::Denied;
    }
}

void Rights::withdraw() {
    m_state = State::Withdrawn;
    // Destroying the session waits for a tool still running through it.
    m_session.reset();
}

// The session, started (with its prompt) on first use.
Status Rights::openSession(HelperSession** session) {
    if (m_state == State::Withdrawn) {
        return Status::Denied;
    }
    if (!m_session) {
        Status status = Status::Done;
        m_session = HelperSession::start(helperPath(), &status);
        if (!m_session) {
            // This first failure returns its own status, such as Cancelled; later requests get
            // Denied without another prompt.
            withdraw();
            return status;
        }
    }
    *session = m_session.get();
    return Status::Done;
}

// Has `use` ask the session, started on first use; a session whose channel
// failed meanwhile cannot be trusted with more, nor asked for again.
template <typename Use> Status Rights::withSession(const Use& use) {
    HelperSession* session = nullptr;
    Status status = openSession(&session);
    if (status == Status::Done) {
        status = use(*session);
        if (m_session && m_session->ended()) {
            withdraw();
        }
    }
    return status;
}

Status Rights::ask(const std::vector<std::string>& words, std::string* answer) {
    return withSession([&](HelperSession& session) { return session.request(words, answer); });
}

Status Rights::runAsRoot(const std::vector<std::string>& command,
                         const std::vector<std::string>& request, pid_t* child) {
    if (::geteuid() == 0) {
        // What the tool says goes to standard error, as the helper relays it:
        // standard output is the program's own (--json's object).
        posix::SpawnOptions options;
        options.descriptors = {{STDERR_FILENO, STDOUT_FILENO}};
        *child = posix::spawnPrivileged(command, options);
        return *child > 0 ? Status::Done : Status::ToolFailed;
    }
    return withSession([&](HelperSession& session) { return session.runTool(request, child); });
}

Route routeOf(const Rights* rights) {
    return rights == nullptr ? Route::Denied : rights->route();
}

std::string helperPath() {
    return posix::besideThisProgram("loginitem-helper");
}

} // namespace privilege
