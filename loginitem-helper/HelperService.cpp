#include "HelperService.h"

#include "Descriptor.h"
#include "DriverPackage.h"
#include "DriverPaths.h"
#include "HelperProtocol.h"
#include "LoginItems.h"
#include "Mounts.h"
#include "ProcessDescriptor.h"
#include "SharedFileListFolder.h"
#include "Spawn.h"
#include "ToolOutput.h"

#include <csignal>
#include <fcntl.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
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

// Why the install folder must not be removed the way asked (through the
// package manager, or with rm), or none. The helper asks dpkg itself: the
// client's view of the package may come from a database of its own choosing.
std::optional<std::string> removalBlocked(bool throughPackageManager) {
    std::optional<std::string> why;
    // rm cannot tell a bind mount of the folder's own file system from the
    // folder's files, nor can dpkg; with anything mounted inside, nothing is removed.
    if (const auto blocked = posix::mountsBlockingRemoval(DriverPaths::kInstallFolder)) {
        why = *blocked;
    } else if (DriverPackage::ownsInstall() != throughPackageManager) {
        why = throughPackageManager
                  ? std::string("not purging ") + DriverPaths::kPackageName +
                        ": dpkg has no such package installed"
                  : std::string("not removing ") + DriverPaths::kInstallFolder + " with " +
                        DriverPaths::kRemovalTool + ": it belongs to the package " +
                        DriverPaths::kPackageName + ", which only dpkg may remove";
    }
    if (why) {
        ::syslog(LOG_WARNING, "%s", why->c_str());
    }
    return why;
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
    if (word == HelperProtocol::kPurgePackage) {
        return purgePackage(*words, reply);
    }
    if (word == HelperProtocol::kInterrupt) {
        return reply(interrupt(*words));
    }
    return reply(
        refusal("unknown request; known are insert, remove, run, purge-package and interrupt"));
}

std::string HelperService::insert(const std::vector<std::string_view>& words) {
    if (words.size() != 2 || words[1] != DriverPaths::kDriverBundle) {
        return refusal(std::string("insert takes only ") + DriverPaths::kDriverBundle);
    }
    // The driver's item that is there already is the answer: a second one
    // would start a second driver at every login.
    const auto item = LoginItemAddOnce(m_globalItems, DriverPaths::kDriverBundle);
    return item ? success(item->fileName) : refusal("cannot add the entry");
}

std::string HelperService::remove(const std::vector<std::string_view>& words) {
    if (words.size() != 2 || !LSSharedFileListIsEntryName(words[1])) {
        return refusal("remove takes one file name ending in .desktop, without '/' or '..'");
    }
    const std::string name(words[1]);
    // Only an entry that the list shows, read and removed in the folder it was listed in.
    const auto items = LSSharedFileListCopySnapshot(m_globalItems);
    const auto item = std::find_if(items.begin(), items.end(),
                                   [&](const auto& listed) { return listed.fileName == name; });
    if (item == items.end() || !LoginItemBelongsTo(*item, DriverPaths::kDriverBundle)) {
        return refusal(name + " is not an entry of " + DriverPaths::kDriverBundle);
    }
    return LSSharedFileListItemRemove(m_globalItems, *item) == noErr
               ? success()
               : refusal("cannot remove " + name);
}

bool HelperService::run(const std::vector<std::string_view>& words, const Reply& reply) {
    if (!isRemovalCommand(words)) {
        return reply(refusal(std::string("run takes only ") + DriverPaths::kRemovalTool +
                             " -rf --one-file-system " + DriverPaths::kInstallFolder));
    }
    if (const auto blocked = removalBlocked(false)) {
        return reply(refusal(*blocked));
    }
    return runTool(std::vector<std::string>(words.begin() + 1, words.end()), reply);
}

bool HelperService::purgePackage(const std::vector<std::string_view>& words, const Reply& reply) {
    if (words.size() != 1) {
        return reply(refusal("purge-package takes no argument"));
    }
    if (const auto blocked = removalBlocked(true)) {
        return reply(refusal(*blocked));
    }
    return runTool(DriverPaths::packagePurgeCommand(), reply);
}

bool HelperService::runTool(const std::vector<std::string>& command, const Reply& reply) {
    // The tool reads nothing and writes only to the helper's own pipe, never
    // to a descriptor of the client's (see ToolOutput.h).
    const posix::Descriptor nothing(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    int ends[2] = {-1, -1};
    if (!nothing.valid() || ::pipe2(ends, O_CLOEXEC) != 0) {
        return reply(refusal("cannot start " + command.front()));
    }
    posix::Descriptor reading(ends[0]);
    posix::Descriptor writing(ends[1]);
    posix::SpawnOptions options;
    options.descriptors = {{nothing.get(), STDIN_FILENO},
                           {writing.get(), STDOUT_FILENO},
                           {writing.get(), STDERR_FILENO}};
    const pid_t tool = posix::spawnPrivileged(command, options);
    writing.reset();
    if (tool < 0) {
        return reply(refusal("cannot start " + command.front()));
    }
    const bool told = reply(success(std::string(HelperProtocol::kStarted)));
    const auto said = ToolOutput::logUntilEnd(reading.get(), tool, command.front());
    reading.reset();
    const int status = posix::waitForExit(tool);
    bool sent = told;
    for (const auto& line : said) {
        sent = sent && reply(std::string(HelperProtocol::kToolSaid) + line);
    }
    // A tool that did not exit normally is reported as status 255.
    return sent && reply(std::string(HelperProtocol::kToolEnded) +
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
