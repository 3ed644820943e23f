// The login-item helper: makes the privileged changes of one program run. The
// program starts it as root through pkexec (the one administrator prompt of
// the run) with a private channel on its standard input and output, and sends
// requests there (see HelperProtocol.h). The helper ends when the channel
// closes, which also happens when the program dies, however it dies.

#include "Files.h"
#include "HelperProtocol.h"
#include "HelperService.h"
#include "LineChannel.h"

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

} // namespace

int main(int argc, char** argv) {
    if (argc != 1) {
        std::fprintf(stderr, "usage: %s (requests come on standard input)\n", argv[0]);
        return 2;
    }
    if (::geteuid() != 0) {
        std::fprintf(stderr, "%s: must run as root\n", argv[0]);
        return 1;
    }
    // A closed channel shows as a failed write, which ends the helper.
    std::signal(SIGPIPE, SIG_IGN);
    HelperService service;
    if (!sendLine(HelperProtocol::kHello)) {
        return 1;
    }
    return serveChannel(service);
}
