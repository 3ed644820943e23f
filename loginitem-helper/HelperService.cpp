#include "HelperService.h"

#include "Descriptor.h"
#include "DriverPaths.h"
#include "HelperProtocol.h"
#include "LoginItems.h"
#include "ProcessDescriptor.h"
#include "SharedFileListFolder.h"
#include "Spawn.h"

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace {

std::string refusal(const std::string& message) {
    return std::string(HelperProtocol::kError) + ' ' + message;
}

std::string success(const std::string& text = {}) {
    return std::string(HelperProtocol::kOk) + (text.empty() ? "" : ' ' + text);
}

bool isRemovalCommand(const std::vector<std::string_view>& words) {
    const std::vector<std::string_view> expected{HelperProtocol::kRun, DriverPaths::kRemovalTool,
                                                 "-rf", "--one-file-system",
                                                 DriverPaths::kInstallFolder};
    return words == expected;
}

// A process id in plain decimal, without sign or leading zero.
int processId(std::string_view word) {
    constexpr std::size_t kMaxDigits = 9;
    if (word.empty() || word.size() > kMaxDigits || word[0] == '0' ||
        word.find_first_not_of("0123456789") != std::string_view::npos) {
        return 0;
    }
    return std::stoi(std::string(word));
}

} // namespace

HelperService::HelperService() {
    AuthorizationCreate(&m_authorization);
    // Without interaction this is granted to root only: the helper never prompts.
    AuthorizationCopyRights(m_authorization, DriverPaths::kLoginItemRight,
                            kAuthorizationFlagDefaults);
    m_globalItems = OpenGlobalLoginItems(m_authorization);
}

HelperService::~HelperService() {
    m_globalItems.reset();
    AuthorizationFree(m_authorization);
}

bool HelperService::serve(std::string_view line, const Reply& reply) {
    const auto words = HelperProtocol::decode(line);
    if (!words) {
        return reply(refusal("malformed request: empty word, control character or too many "
                             "words"));
    }
    const auto word = words->front();
    if (word == HelperProtocol::kInsert) {
        return reply(insert(*words));
    }
    if (word == HelperProtocol::kRemove) {
        return reply(remove(*words));
    }
    if (word == HelperProtocol::kRun) {
        return run(*words, reply);
    }
    if (word == HelperProtocol::kInterrupt) {
        return reply(interrupt(*words));
    }
    return reply(refusal("unknown request; known are insert, remove, run and interrupt"));
}

std::string HelperService::insert(const std::vector<std::string_view>& words) {
    if (words.size() != 2 || words[1] != DriverPaths::kDriverBundle) {
        return refusal(std::string("insert takes only ") + DriverPaths::kDriverBundle);
    }
    const auto item =
        LSSharedFileListInsertItemURL(m_globalItems, kLSSharedFileListItemLast,
                                      FileURL::fileURLWithPath(DriverPaths::kDriverBundle));
    return item ? success(item->fileName) : refusal("cannot add the entry");
}

std::string HelperService::remove(const std::vector<std::string_view>& words) {
    if (words.size() != 2 || !LSSharedFileListIsEntryName(words[1])) {
        return refusal("remove takes one file name ending in .desktop, without '/' or '..'");
    }
    const LSSharedFileListItem item{LSSharedFileListFolder(kLSSharedFileListGlobalLoginItems),
                                    std::string(words[1])};
    if (!LoginItemBelongsTo(item, DriverPaths::kDriverBundle)) {
        return refusal(item.fileName + " is not an entry of " + DriverPaths::kDriverBundle);
    }
    // The list removes the entry file itself, relative to its folder's descriptor.
    return LSSharedFileListItemRemove(m_globalItems, item) == noErr
               ? success()
               : refusal("cannot remove " + item.fileName);
}

bool HelperService::run(const std::vector<std::string_view>& words, const Reply& reply) {
    if (!isRemovalCommand(words)) {
        return reply(refusal(std::string("run takes only ") + DriverPaths::kRemovalTool +
                             " -rf --one-file-system " + DriverPaths::kInstallFolder));
    }
    // The tool must not read or write the channel.
    const posix::Descriptor nothing(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    posix::SpawnOptions options;
    options.descriptors = {{nothing.get(), STDIN_FILENO}, {STDERR_FILENO, STDOUT_FILENO}};
    const pid_t tool =
        nothing.valid()
            ? posix::spawn(std::vector<std::string>(words.begin() + 1, words.end()), options)
            : -1;
    if (tool < 0) {
        return reply(refusal(std::string("cannot start ") + DriverPaths::kRemovalTool));
    }
    const bool told = reply(success(std::string(HelperProtocol::kStarted)));
    const int status = posix::waitForExit(tool);
    // A tool that did not exit normally is reported as status 255.
    return told && reply(std::string(HelperProtocol::kToolEnded) +
                         std::to_string(status < 0 ? 255 : status));
}

std::string HelperService::interrupt(const std::vector<std::string_view>& words) {
    const int pid = words.size() >= 2 ? processId(words[1]) : 0;
    const bool named = words.size() == 3 && words[2] == HelperProtocol::kNamed;
    if (pid == 0 || words.size() > 3 || (words.size() == 3 && !named)) {
        return refusal("interrupt takes a process id, then optionally named");
    }
    if (!m_bundle) {
        m_bundle.emplace(DriverPaths::kDriverBundle);
    }
    // Pinned before it is judged, and signalled through the pin: the signal
    // reaches the process that was judged or none.
    const auto process = posix::openProcess(pid);
    if (!process.valid() ||
        DriverIdentity::judge(pid, named, *m_bundle) != DriverIdentity::Verdict::Driver) {
        return refusal(std::string(words[1]) + " is not a driver of " + DriverPaths::kDriverBundle);
    }
    return posix::signalProcess(process, SIGINT) == 0
               ? success()
               : refusal("cannot interrupt " + std::string(words[1]));
}
