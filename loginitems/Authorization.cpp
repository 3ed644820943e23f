/*
 * Puts status-returning calls around a heap-allocated privilege::Rights object.
 * AuthorizationCreate allocates it, the middle two calls use it, and AuthorizationFree deletes it,
 * so each created reference is freed once, after its last use.
 */
#include "loginitems/Authorization.h"

#include "privilege/Rights.h"
#include "privilege/protocol/HelperProtocol.h"

OSStatus AuthorizationCreate(AuthorizationRef* authorization) {
    if (authorization == nullptr) {
        return paramErr;
    }
    *authorization = new privilege::Rights;
    return noErr;
}

OSStatus AuthorizationCopyRights(AuthorizationRef authorization, const char* rightName,
                                 AuthorizationFlags flags) {
    if (authorization == nullptr || rightName == nullptr || *rightName == '\0') {
        return errAuthorizationInvalidRef;
    }
    // Both flags must be set for prompting: with only kAuthorizationFlagInteractionAllowed, flags
    // & prompt is 1, not 3, and obtain receives false. The right's name is only checked for being
    // present.
    const AuthorizationFlags prompt =
        kAuthorizationFlagInteractionAllowed | kAuthorizationFlagExtendRights;
    return authorization->obtain((flags & prompt) == prompt) ? noErr : errAuthorizationDenied;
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
    // The request is the same command with kRun in front; runAsRoot receives both forms. A null
    // argument list leaves just the tool's path.
    std::vector<std::string> request{std::string(HelperProtocol::kRun)};
    request.insert(request.end(), command.begin(), command.end());
    return statusOf(authorization->runAsRoot(command, request, child));
}

OSStatus AuthorizationFree(AuthorizationRef authorization) {
    delete authorization;
    return noErr;
}
