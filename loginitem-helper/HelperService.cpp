#include "HelperService.h"

#include "Descriptor.h"
#include "DriverPaths.h"
#include "DriverProcesses.h"
#include "DriverRecord.h"
#include "HelperProtocol.h"
#include "LoginItems.h"
#include "Mounts.h"
#include "Path.h"
#include "RootTrust.h"
#include "SharedFileListFolder.h"
#include "Spawn.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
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

// The driver the configuration names, believed only when root alone could
// have written the record; 0 for none.
int recordedDriver() {
    const std::string config =
        posix::path::join(DriverPaths::kInstallFolder, DriverPaths::kConfigFile);
    return posix::untrustedByRoot(config) ? 0 : recordedDriverPid(config);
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
    if (word == HelperProtocol::kInterruptDrivers) {
        return reply(interruptDrivers(*words));
    }
    return reply(refusal(
        "unknown request; known are insert, remove, run, purge-package and interrupt-drivers"));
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
    // rm cannot tell a bind mount of the folder's own file system from the
    // folder's files; with anything mounted inside, nothing is removed.
    if (const auto blocked = posix::mountsBlockingRemoval(DriverPaths::kInstallFolder)) {
        std::fprintf(stderr, "loginitem-helper: %s\n", blocked->c_str());
        return reply(refusal(*blocked));
    }
    return runTool(std::vector<std::string>(words.begin() + 1, words.end()), reply);
}

bool HelperService::purgePackage(const std::vector<std::string_view>& words, const Reply& reply) {
    if (words.size() != 1) {
        return reply(refusal("purge-package takes no argument"));
    }
    return runTool(DriverPaths::packagePurgeCommand(), reply);
}

bool HelperService::runTool(const std::vector<std::string>& command, const Reply& reply) {
    // The tool must not read or write the channel.
    const posix::Descriptor nothing(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    posix::SpawnOptions options;
    options.descriptors = {{nothing.get(), STDIN_FILENO}, {STDERR_FILENO, STDOUT_FILENO}};
    const pid_t tool = nothing.valid() ? posix::spawn(command, options) : -1;
    if (tool < 0) {
        return reply(refusal("cannot start " + command.front()));
    }
    const bool told = reply(success(std::string(HelperProtocol::kStarted)));
    const int status = posix::waitForExit(tool);
    // A tool that did not exit normally is reported as status 255.
    return told && reply(std::string(HelperProtocol::kToolEnded) +
                         std::to_string(status < 0 ? 255 : status));
}

// Which processes are drivers, the named one included, is the helper's own
// finding, from its own reading of /proc and of root's configuration.
std::string HelperService::interruptDrivers(const std::vector<std::string_view>& words) {
    if (words.size() != 1) {
        return refusal("interrupt-drivers takes no argument");
    }
    if (m_driversInterrupted) {
        return refusal("the drivers have been interrupted once in this session already");
    }
    m_driversInterrupted = true;
    const auto stopped = DriverProcesses::stopVisible(recordedDriver(), DriverProcesses::kPatience);
    return success(HelperProtocol::encodeProcessIds(stopped.running));
}
