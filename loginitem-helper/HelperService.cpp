#include "loginitem-helper/HelperService.h"

#include "autostart/AutostartFolder.h"
#include "config/DriverRecord.h"
#include "driver/DriverPackage.h"
#include "driver/DriverPaths.h"
#include "driver/DriverProcesses.h"
#include "driver/InstallFolder.h"
#include "driver/PackageLock.h"
#include "loginitem-helper/ToolOutput.h"
#include "loginitems/LoginItems.h"
#include "posix/Descriptor.h"
#include "posix/Journal.h"
#include "posix/Mounts.h"
#include "posix/Path.h"
#include "posix/RootTrust.h"
#include "posix/Spawn.h"
#include "privilege/protocol/HelperProtocol.h"

#include <fcntl.h>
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

// The one tool run allowed, as one line: the removal tool and its arguments.
std::string removalCommand() {
    std::string command = DriverPaths::kRemovalTool;
    for (const auto& argument : DriverPaths::removalArguments()) {
        command += ' ' + argument;
    }
    return command;
}

bool isRemovalCommand(const std::vector<std::string_view>& words) {
    std::vector<std::string> expected{std::string(HelperProtocol::kRun), DriverPaths::kRemovalTool};
    const auto arguments = DriverPaths::removalArguments();
    expected.insert(expected.end(), arguments.begin(), arguments.end());
    return std::equal(words.begin(), words.end(), expected.begin(), expected.end());
}

// The driver the configuration names, believed only when root alone could
// have written the record; 0 for none.
int recordedDriver() {
    const std::string config =
        posix::path::join(DriverPaths::kInstallFolder, DriverPaths::kConfigFile);
    return posix::untrustedByRoot(config) ? 0 : recordedDriverPid(config);
}

// Why the install folder must not be removed the way asked (through the
// package manager, or with rm), or none. The helper asks dpkg itself: the
// client's view of the package may come from a database of its own choosing.
std::optional<std::string> removalBlocked(bool throughPackageManager) {
    // rm cannot tell a bind mount of the folder's own file system from the
    // folder's files, nor can dpkg; with anything mounted inside, nothing is removed.
    if (const auto blocked = posix::mountsBlockingRemoval(DriverPaths::kInstallFolder)) {
        return blocked;
    }
    const std::string refused = throughPackageManager
                                    ? std::string("not purging ") + DriverPaths::kPackageName
                                    : std::string("not removing ") + DriverPaths::kInstallFolder;
    // Without dpkg's answer neither way may be taken.
    const auto packaged = DriverPackage::ownsInstall();
    if (packaged == posix::Answer::Unknown) {
        return refused + ": " + DriverPackage::unknownOwner();
    }
    if ((packaged == posix::Answer::Yes) == throughPackageManager) {
        return std::nullopt;
    }
    return throughPackageManager
               ? refused + ": dpkg has no such package installed"
               : refused + " with " + DriverPaths::kRemovalTool + ": it belongs to the package " +
                     DriverPaths::kPackageName + ", which only dpkg may remove";
}

// The action that a request asks for, as the journal names it.
std::string_view actionOf(const std::optional<std::vector<std::string_view>>& words) {
    const auto request = words ? words->front() : std::string_view();
    if (request == HelperProtocol::kRun) {
        return "remove-install-folder";
    }
    if (request == HelperProtocol::kPurgePackage) {
        return "purge-package";
    }
    if (request == HelperProtocol::kInsert) {
        return "add-login-item";
    }
    if (request == HelperProtocol::kRemove) {
        return "remove-login-item";
    }
    if (request == HelperProtocol::kRunningDrivers) {
        return "running-drivers";
    }
    return request == HelperProtocol::kInterruptDrivers ? "interrupt-drivers" : "unknown-request";
}

// The journal's record of a request that the helper refused, with its reason.
void recordRefusal(std::string_view action, std::string_view reply) {
    const std::string why(reply.substr(HelperProtocol::kError.size() + 1));
    journal::Entry("refused " + std::string(action) + ": " + why, journal::Priority::Warning)
        .field("ACTION", action)
        .field("OUTCOME", "refused")
        .field("REASON", why)
        .send();
}

bool isRefusal(std::string_view reply) {
    return reply.size() > HelperProtocol::kError.size() &&
           reply.substr(0, HelperProtocol::kError.size()) == HelperProtocol::kError &&
           reply[HelperProtocol::kError.size()] == ' ';
}

// The answer about drivers: those still running, or that the helper could
// not tell (a process that may be one counts so: root can look at them all).
std::string answerAbout(const DriverProcesses::Stopped& stopped) {
    return success(stopped.unknown || !stopped.unchecked.empty()
                       ? std::string(HelperProtocol::kUnknown)
                       : HelperProtocol::encodeProcessIds(stopped.running));
}

// The journal's record of a tool that the helper ran as root, once it has ended.
void recordTool(const std::vector<std::string>& command, int status) {
    std::string line;
    for (const auto& word : command) {
        line += (line.empty() ? "" : " ") + word;
    }
    journal::Entry(line + " ended with status " + std::to_string(status),
                   status == 0 ? journal::Priority::Notice : journal::Priority::Warning)
        .field("ACTION", command.front() == DriverPaths::kRemovalTool ? "remove-install-folder"
                                                                      : "purge-package")
        .field("OUTCOME", status == 0 ? "done" : "failed")
        .field("TOOL", command.front())
        .field("STATUS", status)
        .send();
}

} // namespace

HelperService::HelperService() {
    AuthorizationCreate(&m_authorization);
    // Without interaction this is granted to root only: the helper never prompts.
    AuthorizationCopyRights(m_authorization, DriverPaths::kLoginItemRight,
                            kAuthorizationFlagDefaults);
    m_globalItems = openGlobalLoginItems(m_authorization);
}

HelperService::~HelperService() {
    m_globalItems.reset();
    AuthorizationFree(m_authorization);
}

bool HelperService::serve(std::string_view line, const Reply& reply) {
    const auto words = HelperProtocol::decode(line);
    const Reply recorded = [&](std::string_view text) {
        if (isRefusal(text)) {
            recordRefusal(actionOf(words), text);
        }
        return reply(text);
    };
    return serveDecoded(words, recorded);
}

bool HelperService::serveDecoded(const std::optional<std::vector<std::string_view>>& words,
                                 const Reply& reply) {
    if (!words) {
        return reply(refusal("malformed request: empty word, control character or too many "
                             "words"));
    }
    const auto word = words->front();
    if (word == HelperProtocol::kInsert) {
        return reply(addDriverItem(*words));
    }
    if (word == HelperProtocol::kRemove) {
        return reply(removeDriverItem(*words));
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
    if (word == HelperProtocol::kRunningDrivers) {
        return reply(runningDrivers(*words));
    }
    return reply(refusal("unknown request; known are insert, remove, run, purge-package, "
                         "interrupt-drivers and running-drivers"));
}

std::string HelperService::addDriverItem(const std::vector<std::string_view>& words) {
    if (words.size() != 2 || words[1] != DriverPaths::kDriverBundle) {
        return refusal(std::string("insert takes only ") + DriverPaths::kDriverBundle);
    }
    // The driver's item that is there already is the answer: a second one
    // would start a second driver at every login.
    const auto item = addLoginItemOnce(m_globalItems, DriverPaths::kDriverBundle);
    return item ? success(item->fileName) : refusal("cannot add the entry");
}

std::string HelperService::removeDriverItem(const std::vector<std::string_view>& words) {
    if (words.size() != 2 || !autostart::isEntryName(words[1])) {
        return refusal("remove takes one file name ending in .desktop, not hidden, without '/'");
    }
    const std::string name(words[1]);
    // Only an entry that the list shows, read and removed in the folder it was listed in.
    const auto items = LSSharedFileListCopySnapshot(m_globalItems);
    const auto item = std::find_if(items.begin(), items.end(),
                                   [&](const auto& listed) { return listed.fileName == name; });
    if (item == items.end() || !loginItemBelongsTo(*item, DriverPaths::kDriverBundle)) {
        return refusal(name + " is not an entry of " + DriverPaths::kDriverBundle);
    }
    return LSSharedFileListItemRemove(m_globalItems, *item) == noErr
               ? success()
               : refusal("cannot remove " + name);
}

bool HelperService::run(const std::vector<std::string_view>& words, const Reply& reply) {
    if (!isRemovalCommand(words)) {
        return reply(refusal("run takes only " + removalCommand()));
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
    // As the programs run by root wait for another package manager to finish.
    if (const auto held = PackageLock::waitUntilFree(PackageLock::kPatience)) {
        return reply(refusal(std::string("not purging ") + DriverPaths::kPackageName + ": " +
                             held->lock + " is still " + held->why));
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
    recordTool(command, status < 0 ? 255 : status);
    bool sent = told;
    for (const auto& line : said) {
        sent = sent && reply(std::string(HelperProtocol::kToolSaid) + line);
    }
    // A tool that did not exit normally is reported as status 255.
    return sent && reply(std::string(HelperProtocol::kToolEnded) +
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
    // Drivers are judged by the bundle's files: another user's folder at the
    // install folder's path would have root signal what that user names.
    if (const auto why = InstallFolder::distrustOfWhatIsThere()) {
        return refusal("no driver is judged by the install folder: " + *why);
    }
    m_driversInterrupted = true;
    m_sight.emplace(recordedDriver());
    const auto stopped = DriverProcesses::stopVisible(*m_sight, DriverProcesses::kPatience);
    journal::Entry("interrupt-drivers: " + std::to_string(stopped.ended.size()) + " ended, " +
                       std::to_string(stopped.running.size()) + " still running" +
                       (stopped.unknown ? ", the others could not be told" : ""),
                   journal::Priority::Notice)
        .field("ACTION", "interrupt-drivers")
        .field("OUTCOME", stopped.running.empty() && !stopped.unknown ? "done" : "left")
        .field("ENDED", static_cast<long long>(stopped.ended.size()))
        .field("RUNNING", static_cast<long long>(stopped.running.size()))
        .send();
    return answerAbout(stopped);
}

// The last look, by the sight that the interrupt read before the removal:
// the files it knew may be gone by now.
std::string HelperService::runningDrivers(const std::vector<std::string_view>& words) {
    if (words.size() != 1) {
        return refusal("running-drivers takes no argument");
    }
    if (!m_sight) {
        if (const auto why = InstallFolder::distrustOfWhatIsThere()) {
            return refusal("no driver is judged by the install folder: " + *why);
        }
        m_sight.emplace(recordedDriver());
    }
    return answerAbout(DriverProcesses::lookVisible(*m_sight));
}
