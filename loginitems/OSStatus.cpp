/*
 * Turns the outcome of a privileged request into the status code the login-item calls return; a
 * value that matches no case ends as ioErr, like Failed.
 */
#include "loginitems/OSStatus.h"

OSStatus statusOf(privilege::Status status) {
    switch (status) {
    case privilege::Status::Done:
        return noErr;
    case privilege::Status::Denied:
        return errAuthorizationDenied;
    case privilege::Status::Cancelled:
        return errAuthorizationCanceled;
    case privilege::Status::ToolFailed:
        return errAuthorizationToolExecuteFailure;
    case privilege::Status::Refused:
        return paramErr;
    case privilege::Status::Failed:
        break;
    }
    return ioErr;
}
