// The login-item helper: makes the privileged changes of one program run. The
// program starts it as root through pkexec (the one administrator prompt of
// the run) with a private channel on its standard input and output, and sends
// requests there (see HelperProtocol.h). The helper ends when the channel
// closes, which also happens when the program dies, however it dies.

#include "loginitem-helper/HelperService.h"
#include "posix/Files.h"
#include "posix/Journal.h"
#include "posix/RootStart.h"
#include "privilege/protocol/HelperProtocol.h"
#include "privilege/protocol/LineChannel.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>

namespace {

bool sendLine(std::string_view text) {
    return posix::writeAll(STDOUT_FILENO, std::string(text) + '\n', posix::Sigpipe::Suppressed);
}

int serveChannel(HelperService& service) {
    LineChannel::Reader reader(STDIN_FILENO);
    for (;;) {
        std::string_view line;
        switch (reader.next(&line)) {
        case LineChannel::Reader::Status::Line:
            if (!service.serve(line, sendLine)) {
                return 1;
            }
            break;
        case LineChannel::Reader::Status::TooLong:
            if (!sendLine("error request longer than " + std::to_string(LineChannel::kMaxLine) +
                          " bytes")) {
                return 1;
            }
            break;
        case LineChannel::Reader::Status::Truncated:
            sendLine("error request cut off by the end of the channel");
            return 0;
        case LineChannel::Reader::Status::End:
            return 0;
        case LineChannel::Reader::Status::Failed:
            return 1;
        }
    }
}

void recordFailure(const char* why) {
    journal::Entry(why, journal::Priority::Error)
        .field("ACTION", "start")
        .field("OUTCOME", "failed")
        .send();
}

} // namespace

int main(int argc, char** argv) {
    if (::geteuid() != 0) {
        std::fprintf(stderr, "%s: must run as root\n", argv[0]);
        return 1;
    }
    // pkexec passes the client's signal dispositions and mask, limits, umask,
    // terminal and job on to the helper; none of them reaches root's work.
    const bool ownSession = posix::startAsRoot({{}, true});
    // Standard error is the client's (pkexec passes it on): a pipe that nobody
    // reads would block whatever the helper or a library wrote there. The
    // helper's own messages go to the journal instead.
    if (!posix::discardStandardError()) {
        recordFailure("cannot put standard error aside");
        return 1;
    }
    if (!ownSession) {
        recordFailure("cannot leave the caller's session: it was started as a process group's "
                      "leader");
        return 1;
    }
    if (argc != 1) {
        recordFailure("started with arguments; requests come on standard input");
        return 2;
    }
    // A closed channel shows as a failed write, which ends the helper.
    std::signal(SIGPIPE, SIG_IGN);
    HelperService service;
    if (!sendLine(HelperProtocol::kHello)) {
        return 1;
    }
    return serveChannel(service);
}
