#include "DriverPaths.h"
#include "Files.h"
#include "HelperProtocol.h"
#include "HelperSession.h"
#include "Path.h"
#include "Platform.h"
#include "Privileges.h"
#include "Spawn.h"

#include <unistd.h>

enum class RightState { NotRequested, Held, OnDemand, Withdrawn };

// The right, and for anyone but root the privileged session that the first
// privileged request starts and that ends with the authorization.
struct AuthorizationOpaqueRef {
    RightState loginItems = RightState::NotRequested;
    std::unique_ptr<HelperSession> session;
};

namespace {

bool isExecutable(const std::string& path) {
    return ::access(path.c_str(), X_OK) == 0;
}

void withdrawRight(AuthorizationRef authorization) {
    authorization->loginItems = RightState::Withdrawn;
    authorization->session.reset();
}

// The authorization's session, started (with its prompt) on first use.
OSStatus openSession(AuthorizationRef authorization, HelperSession** session) {
    if (authorization->loginItems == RightState::Withdrawn) {
        return errAuthorizationDenied;
    }
    if (!authorization->session) {
        OSStatus status = noErr;
        authorization->session = HelperSession::start(Privileges::helperPath(), &status);
        if (!authorization->session) {
            withdrawRight(authorization);
            return status;
        }
    }
    *session = authorization->session.get();
    return noErr;
}

// A session whose channel failed cannot be trusted with more, nor asked for again.
void forgetEndedSession(AuthorizationRef authorization) {
    if (authorization->session && authorization->session->ended()) {
        withdrawRight(authorization);
    }
}

// Has `use` ask the authorization's session, started on first use; a session
// whose channel failed meanwhile withdraws the right.
template <typename Use> OSStatus withSession(AuthorizationRef authorization, const Use& use) {
    HelperSession* session = nullptr;
    OSStatus status = openSession(authorization, &session);
    if (status == noErr) {
        status = use(*session);
        forgetEndedSession(authorization);
    }
    return status;
}

// Root starts `command` itself, with the fixed environment of privileged
// programs; anyone else sends the helper `request`, which names the same command.
OSStatus runAsRoot(AuthorizationRef authorization, const std::vector<std::string>& command,
                   const std::vector<std::string>& request, pid_t* child) {
    if (::geteuid() == 0) {
        *child = posix::spawnPrivileged(command);
        return *child > 0 ? noErr : errAuthorizationToolExecuteFailure;
    }
    return withSession(authorization,
                       [&](HelperSession& session) { return session.runTool(request, child); });
}

} // namespace

OSStatus AuthorizationCreate(AuthorizationRef* authorization) {
    if (authorization == nullptr) {
        return paramErr;
    }
    *authorization = new AuthorizationOpaqueRef;
    return noErr;
}

OSStatus AuthorizationCopyRights(AuthorizationRef authorization, const char* rightName,
                                 AuthorizationFlags flags) {
    if (authorization == nullptr || rightName == nullptr || *rightName == '\0') {
        return errAuthorizationInvalidRef;
    }
    if (::geteuid() == 0) {
        authorization->loginItems = RightState::Held;
        return noErr;
    }
    const AuthorizationFlags needed =
        kAuthorizationFlagInteractionAllowed | kAuthorizationFlagExtendRights;
    // The prompt is shown when the right is first used, so that a run that
    // changes nothing never asks for a password.
    if ((flags & needed) == needed && authorization->loginItems != RightState::Withdrawn &&
        isExecutable(Privileges::kPkexec) && isExecutable(Privileges::helperPath())) {
        authorization->loginItems = RightState::OnDemand;
        return noErr;
    }
    return errAuthorizationDenied;
}

OSStatus AuthorizationExecuteWithPrivileges(AuthorizationRef authorization, const char* toolPath,
                                            const char* const* arguments, pid_t* child) {
    if (authorization == nullptr || toolPath == nullptr || toolPath[0] != '/' || child == nullptr) {
        return errAuthorizationInvalidRef;
    }
    std::vector<std::string> command{toolPath};
    for (auto argument = arguments; argument != nullptr && *argument != nullptr; ++argument) {
        command.push_back(*argument);
    }
    std::vector<std::string> request{std::string(HelperProtocol::kRun)};
    request.insert(request.end(), command.begin(), command.end());
    return runAsRoot(authorization, command, request, child);
}

OSStatus AuthorizationPurgeDriverPackage(AuthorizationRef authorization, pid_t* child) {
    if (authorization == nullptr || child == nullptr) {
        return errAuthorizationInvalidRef;
    }
    return runAsRoot(authorization, DriverPaths::packagePurgeCommand(),
                     {std::string(HelperProtocol::kPurgePackage)}, child);
}

OSStatus AuthorizationFree(AuthorizationRef authorization) {
    delete authorization;
    return noErr;
}

namespace Privileges {

Route changeRoute(AuthorizationRef authorization) {
    if (authorization == nullptr) {
        return Route::Denied;
    }
    switch (authorization->loginItems) {
    case RightState::Held:
        return Route::Direct;
    case RightState::OnDemand:
        return Route::ThroughHelper;
    default:
        return Route::Denied;
    }
}

std::string helperPath() {
    const std::string path = posix::linkText("/proc/self/exe");
    if (path.empty()) {
        return {};
    }
    return posix::path::join(posix::path::split(path).first, "loginitem-helper");
}

OSStatus requestHelper(AuthorizationRef authorization, const std::vector<std::string>& words,
                       std::string* answer) {
    return withSession(authorization,
                       [&](HelperSession& session) { return session.request(words, answer); });
}

} // namespace Privileges
