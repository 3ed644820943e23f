#include "Platform.h"
#include "Privileges.h"
#include "Process.h"

#include <climits>
#include <unistd.h>

enum class RightState { NotRequested, Held, OnDemand, Withdrawn };

struct AuthorizationOpaqueRef {
    RightState loginItems = RightState::NotRequested;
};

namespace {

// pkexec's exit statuses when the user dismissed the prompt or none could be shown.
constexpr int kPkexecNotAuthorized = 126;
constexpr int kPkexecNoAuthentication = 127;

bool isExecutable(const std::string& path) {
    return ::access(path.c_str(), X_OK) == 0;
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
    std::vector<std::string> argv;
    if (::geteuid() != 0) {
        argv.push_back(Privileges::kPkexec);
    }
    argv.push_back(toolPath);
    for (auto argument = arguments; argument != nullptr && *argument != nullptr; ++argument) {
        argv.push_back(*argument);
    }
    *child = Process::spawn(argv);
    return *child > 0 ? noErr : errAuthorizationToolExecuteFailure;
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
    char self[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) {
        return {};
    }
    std::string path(self, static_cast<std::size_t>(length));
    return path.substr(0, path.rfind('/') + 1) + "loginitem-helper";
}

OSStatus runHelper(AuthorizationRef authorization, const std::vector<std::string>& arguments,
                   std::string* output) {
    std::vector<std::string> argv{kPkexec, helperPath()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const int status = Process::run(argv, output);
    if (status == kPkexecNotAuthorized || status == kPkexecNoAuthentication) {
        authorization->loginItems = RightState::Withdrawn;
        return errAuthorizationCanceled;
    }
    return status == 0 ? noErr : ioErr;
}

} // namespace Privileges
