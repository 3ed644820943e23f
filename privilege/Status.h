#pragma once

// How a request for privileged work ended.

namespace privilege {

enum class Status {
    Done,
    Denied,     // no right: never asked for, refused, or withdrawn
    Cancelled,  // the administrator prompt was dismissed or refused
    ToolFailed, // the tool, or the helper that starts it, could not be started
    Refused,    // the helper refused the request
    Failed,     // the channel to the helper failed
};

} // namespace privilege
