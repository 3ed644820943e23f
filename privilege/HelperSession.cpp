#include "privilege/HelperSession.h"

#include "posix/Eintr.h"
#include "posix/Files.h"
#include "posix/Spawn.h"
#include "privilege/protocol/HelperProtocol.h"

#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace privilege {

namespace {

// pkexec's exit statuses when the user dismissed the prompt or none could be shown.
constexpr int kPkexecNotAuthorized = 126;
constexpr int kPkexecNoAuthentication = 127;
// The relay's status when the helper did not report the tool's end.
constexpr int kToolStatusUnknown = 127;
// A helper ends as soon as its channel closes; much longer means it is stuck.
constexpr std::chrono::seconds kHelperExitLimit(3);

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// What pkexec, the helper and its tools say stays short; more is cut off.
constexpr std::size_t kMaxErrorBytes = 64 * 1024;

// What was written to the file behind `fd` so far.
std::string writtenTo(int fd) {
    std::string text;
    if (fd >= 0 && ::lseek(fd, 0, SEEK_SET) == 0) {
        posix::appendAll(fd, kMaxErrorBytes, text);
    }
    return text;
}

// The line pkexec begins its explanation with, before the reason.
constexpr std::string_view kPkexecFailed = "Error executing command as another user: ";

// pkexec's last line of explanation, without the blank lines around it.
std::string lastLine(const std::string& text) {
    const auto end = text.find_last_not_of('\n');
    if (end == std::string::npos) {
        return {};
    }
    const auto begin = text.rfind('\n', end);
    return text.substr(begin == std::string::npos ? 0 : begin + 1, end - (begin + 1) + 1);
}

// pkexec's reason ("Not authorized", "No authentication agent found."), from
// its line that gives one; else its last line. Whatever it adds after the
// reason (that the incident has been reported) is left out.
std::string pkexecReason(const std::string& said) {
    const auto at = said.find(kPkexecFailed);
    if (at == std::string::npos) {
        return lastLine(said);
    }
    const auto begin = at + kPkexecFailed.size();
    return said.substr(begin, said.find('\n', begin) - begin);
}

// One line of this program's own on why no rights came.
void reportNoRights(const std::string& why) {
    std::fprintf(stderr, "%s: no administrator rights: %s\n", program_invocation_short_name,
                 why.c_str());
    std::fflush(stderr);
}

// Why pkexec gave none, in place of its messages, which speak of the polkit
// internals or of incidents being reported.
std::string whyPkexecGaveNone(int exitStatus, const std::string& pkexecSaid) {
    if (exitStatus == kPkexecNotAuthorized) {
        return "the request was refused or dismissed";
    }
    if (pkexecSaid.find("Error getting authority") != std::string::npos) {
        return "polkit, which grants them, cannot be reached";
    }
    const std::string reason = pkexecReason(pkexecSaid);
    // polkit answered: the machine's rules give this user no such right.
    if (startsWith(reason, "Not authorized")) {
        return "polkit's rules do not grant them to this user";
    }
    return reason.empty() ? "pkexec could not ask for them"
                          : "pkexec could not ask for them (" + reason + ")";
}

// Why pkexec did not start: the package recommends it, so a machine may lack it.
std::string whyPkexecDidNotStart() {
    if (::access(kPkexec, X_OK) != 0) {
        return std::string("no prompt can be had, since ") + kPkexec +
               " is not installed (Debian package pkexec); run this program as root instead";
    }
    return std::string(kPkexec) + " could not be started";
}

} // namespace

std::unique_ptr<HelperSession> HelperSession::start(const std::string& helperPath, Status* status) {
    *status = Status::ToolFailed;
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        return nullptr;
    }
    posix::Descriptor ours(fds[0]);
    posix::Descriptor helpers(fds[1]);
    // What pkexec says on standard error goes to a file rather than a pipe:
    // nothing of its can block on it or die of its reader's end. The helper
    // puts it aside at once; its tools' output comes over the channel.
    posix::Descriptor errors(::memfd_create("pkexec-errors", MFD_CLOEXEC));
    posix::SpawnOptions options;
    options.descriptors = {{helpers.get(), STDIN_FILENO}, {helpers.get(), STDOUT_FILENO}};
    if (errors.valid()) {
        options.descriptors.emplace_back(errors.get(), STDERR_FILENO);
    }
    const pid_t helper = posix::spawn({kPkexec, helperPath}, options);
    // Only the helper may hold its end, so that its end closes the channel.
    helpers.reset();
    if (helper < 0) {
        reportNoRights(whyPkexecDidNotStart());
        return nullptr;
    }
    std::unique_ptr<HelperSession> session(
        new HelperSession(std::move(ours), helper, std::move(errors)));
    // The hello comes once the user has passed the prompt, however long that takes;
    // a refusal ends pkexec, which closes the channel.
    std::string_view hello;
    if (session->m_reader.next(&hello) == LineChannel::Reader::Status::Line &&
        hello == HelperProtocol::kHello) {
        *status = Status::Done;
        return session;
    }
    const int exitStatus = session->end();
    if (exitStatus == kPkexecNotAuthorized || exitStatus == kPkexecNoAuthentication) {
        *status = Status::Cancelled;
    }
    reportNoRights(whyPkexecGaveNone(exitStatus, writtenTo(session->m_errors.get())));
    session->m_errors.reset();
    return nullptr;
}

HelperSession::~HelperSession() {
    // The helper serves the relay's tool to its end; only then can it see the channel close.
    awaitRelay();
    end();
    // What pkexec said after the prompt, as it would have read had it
    // written to this program's standard error.
    const std::string said = writtenTo(m_errors.get());
    std::fwrite(said.data(), 1, said.size(), stderr);
    std::fflush(stderr);
}

Status HelperSession::request(const std::vector<std::string>& words, std::string* answer) {
    awaitRelay();
    if (ended()) {
        return Status::Failed;
    }
    const auto line = HelperProtocol::encode(words);
    if (!line) {
        return Status::Refused;
    }
    if (!posix::writeAll(m_fd.get(), *line, posix::Sigpipe::Suppressed)) {
        end();
        return Status::Failed;
    }
    return readReply(answer);
}

Status HelperSession::readReply(std::string* answer) {
    std::string_view reply;
    if (m_reader.next(&reply) != LineChannel::Reader::Status::Line) {
        end();
        return Status::Failed;
    }
    if (reply == HelperProtocol::kOk) {
        answer->clear();
        return Status::Done;
    }
    const bool ok = startsWith(reply, std::string(HelperProtocol::kOk) + ' ');
    if (!ok && !startsWith(reply, std::string(HelperProtocol::kError) + ' ')) {
        end(); // not the helper speaking
        return Status::Failed;
    }
    answer->assign(reply.substr(reply.find(' ') + 1));
    return ok ? Status::Done : Status::Refused;
}

Status HelperSession::runTool(const std::vector<std::string>& words, pid_t* relay) {
    std::string answer;
    if (request(words, &answer) != Status::Done) {
        return Status::ToolFailed;
    }
    if (answer != HelperProtocol::kStarted) {
        end();
        return Status::ToolFailed;
    }
    // The relay reads the tool's end from the channel; until it has ended, this
    // process leaves the channel to it (see awaitRelay).
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(relayToolStatus());
    }
    // What was read ahead, at most the tool's end, is the relay's.
    m_reader.dropReadAhead();
    if (child < 0) {
        end();
        return Status::ToolFailed;
    }
    m_relay = child;
    *relay = child;
    return Status::Done;
}

// In the relay, a fork of a program that may have threads: only calls that
// neither allocate nor lock. The tool's last lines go to this program's
// standard error, as the tool's own output would have.
int HelperSession::relayToolStatus() {
    std::string_view reply;
    constexpr std::string_view said = HelperProtocol::kToolSaid;
    constexpr std::string_view prefix = HelperProtocol::kToolEnded;
    for (;;) {
        if (m_reader.next(&reply) != LineChannel::Reader::Status::Line) {
            return kToolStatusUnknown;
        }
        if (!startsWith(reply, said)) {
            break;
        }
        reply.remove_prefix(said.size());
        const iovec line[] = {{const_cast<char*>(reply.data()), reply.size()},
                              {const_cast<char*>("\n"), 1}};
        // A standard error that is gone loses the line; the relay goes on.
        const ssize_t written = ::writev(STDERR_FILENO, line, 2);
        static_cast<void>(written);
    }
    if (!startsWith(reply, prefix) || reply.size() == prefix.size()) {
        return kToolStatusUnknown;
    }
    int status = 0;
    for (const char digit : reply.substr(prefix.size())) {
        if (digit < '0' || digit > '9' || status > 25) {
            return kToolStatusUnknown;
        }
        status = status * 10 + (digit - '0');
    }
    return status <= 255 ? status : kToolStatusUnknown;
}

// Waits until the relay has ended without reaping it: the caller reaps it.
void HelperSession::awaitRelay() {
    if (m_relay < 0) {
        return;
    }
    siginfo_t info{};
    const int result = posix::retryOnEintr(
        [&] { return ::waitid(P_PID, static_cast<id_t>(m_relay), &info, WEXITED | WNOWAIT); });
    m_relay = -1;
    // A relay killed by a signal may have left the tool's end unread, which
    // would be taken for the reply to the next request.
    if (result == 0 && info.si_code != CLD_EXITED) {
        end();
    }
}

// Closes the channel, which ends the helper, and reaps it; its exit status.
// A helper that does not end in time is left to end on its own rather than
// hang this process; it cannot be signalled, as it runs as root.
int HelperSession::end() {
    m_fd.reset();
    const auto ending =
        m_helper > 0 ? posix::waitForEndWithin(m_helper, kHelperExitLimit) : std::nullopt;
    m_helper = -1;
    return ending ? ending->exitStatus() : -1;
}

} // namespace privilege
