#include "loginitems/SharedFileList.h"

#include "autostart/AutostartFolder.h"
#include "autostart/DesktopEntry.h"
#include "autostart/NamedFiles.h"
#include "driver/DriverIdentity.h"
#include "posix/FileLookups.h"
#include "posix/Files.h"
#include "posix/FolderDescriptor.h"
#include "posix/HomeFolder.h"
#include "posix/Journal.h"
#include "posix/Path.h"
#include "privilege/Rights.h"
#include "privilege/protocol/HelperProtocol.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <map>

class LSSharedFileList {
public:
    LSSharedFileList(LSSharedFileListType type, std::string folder,
                     std::shared_ptr<const posix::FolderDescriptor> opened = nullptr)
        : m_type(type), m_folder(std::move(folder)), m_opened(std::move(opened)) {}

    LSSharedFileListType type() const { return m_type; }
    const std::string& folder() const { return m_folder; }
    AuthorizationRef authorization() const { return m_authorization; }
    void setAuthorization(AuthorizationRef authorization) { m_authorization = authorization; }

    // The folder held open: opened at the first need and then kept, so that
    // the names of every snapshot are read and removed in the folder that was
    // listed, wherever its path leads later. A folder that did not exist is
    // looked for again. Null, with the reason in `*error`, when it cannot be opened.
    std::shared_ptr<const posix::FolderDescriptor> opened(int* error) {
        if (!m_opened || m_opened->error() == ENOENT) {
            m_opened =
                std::make_shared<const posix::FolderDescriptor>(m_folder, posix::homeFolder());
        }
        *error = m_opened->error();
        return m_opened->fd() >= 0 ? m_opened : nullptr;
    }

private:
    LSSharedFileListType m_type;
    std::string m_folder;
    std::shared_ptr<const posix::FolderDescriptor> m_opened;
    AuthorizationRef m_authorization = nullptr;
};

void LSSharedFileListDeleter::operator()(LSSharedFileList* list) const {
    delete list;
}

struct LSSharedFileListScan {
    std::map<std::string, DriverIdentity::BundleFiles> folderFiles;
    posix::FileLookups lookups;
};

namespace {

// At most this many of an entry's words are looked up in the file system (with
// stat alone, which opens nothing); any further ones are compared as text.
constexpr std::size_t kMaxLookups = 4096;

// The journal's record of a change made here, by whoever made it (a program
// on its own list, or the helper on the all-users list for a program).
void recordChange(const char* action, const std::string& folder, const std::string& name,
                  bool done) {
    const std::string file = name.empty() ? folder : folder + '/' + name;
    journal::Entry(std::string(action) + (done ? " " : " failed: ") + file,
                   done ? journal::Priority::Notice : journal::Priority::Warning)
        .field("ACTION", action)
        .field("OUTCOME", done ? "done" : "failed")
        .field("FILE", file)
        .send();
}

// Whether the folder open as `folder` belongs to the owner of the home folder,
// the user for whom the run acts (see HomeOwner in the uninstaller).
bool isHomeOwners(int folder, const std::string& home) {
    struct stat folderInfo {};
    struct stat homeInfo {};
    return folder >= 0 && ::fstat(folder, &folderInfo) == 0 &&
           ::stat(home.c_str(), &homeInfo) == 0 && folderInfo.st_uid == homeInfo.st_uid;
}

// Why XDG_CONFIG_HOME, set to `config`, does not name the folder of the login
// items, which are then those of the `usual` folder; nothing is said where it
// names that very folder and it is only not made yet: it holds no items.
void sayConfigHomeNotTaken(const std::string& config, const std::string& usual, int error) {
    const bool missing = error == ENOENT;
    if (missing && config == usual) {
        return;
    }
    posix::writeAll(STDERR_FILENO, "XDG_CONFIG_HOME " + config +
                                       (missing ? " does not exist"
                                                : " is not a folder of the home folder's owner") +
                                       "; the login items are those in " + usual + "/autostart\n");
}

// The launches read from the item's entry in the folder that it was listed in,
// those of a hidden entry included: a disabled item is still its owner's.
std::vector<DesktopEntry::Launch> launchesOf(const LSSharedFileListItem& item) {
    return item.opened ? DesktopEntry::read(*item.opened, item.fileName,
                                            DesktopEntry::HiddenEntries::Included)
                       : std::vector<DesktopEntry::Launch>{};
}

// The launches with the same program, arguments and TryExec as one before
// them left out: they name the same files and start or fail alike, and the
// two readers agree on most entries.
std::vector<DesktopEntry::Launch> distinct(std::vector<DesktopEntry::Launch> launches) {
    std::vector<DesktopEntry::Launch> kept;
    for (auto& launch : launches) {
        const bool seen = std::any_of(kept.begin(), kept.end(), [&](const auto& other) {
            return other.arguments == launch.arguments && other.tryExec == launch.tryExec;
        });
        if (!seen) {
            kept.push_back(std::move(launch));
        }
    }
    return kept;
}

// The readings of the item that start a program; for naming, all of them
// when none does, since such an entry is useless and named for whatever its
// words name.
std::vector<DesktopEntry::Launch> launchesJudged(const LSSharedFileListItem& item,
                                                 const std::string& home,
                                                 posix::FileLookups& lookups, ItemNaming naming) {
    auto launches = distinct(launchesOf(item));
    std::vector<DesktopEntry::Launch> starting;
    for (auto& launch : launches) {
        if (DesktopEntry::startsSomething(launch, home, lookups)) {
            starting.push_back(std::move(launch));
        }
    }
    return starting.empty() && naming == ItemNaming::Names ? launches : starting;
}

// The files of `folder` by identity: once for the items of a snapshot, kept
// in its scan; read into `own` for an item of none.
const DriverIdentity::BundleFiles& filesOf(const LSSharedFileListItem& item,
                                           const std::string& folder,
                                           std::optional<DriverIdentity::BundleFiles>& own) {
    if (!item.scan) {
        return own.emplace(folder);
    }
    // Read only when the folder was not asked about before.
    return item.scan->folderFiles.try_emplace(folder, folder).first->second;
}

// Where a change to this list goes: the user's own list needs no right.
privilege::Route routeFor(const LSSharedFileListRef& list) {
    if (list->type() == kLSSharedFileListSessionLoginItems) {
        return privilege::Route::Direct;
    }
    const auto route = privilege::routeOf(list->authorization());
    // The helper only ever works on the real all-users folder.
    if (route == privilege::Route::ThroughHelper && list->folder() != autostart::kAllUsersFolder) {
        return privilege::Route::Denied;
    }
    return route;
}

} // namespace

std::string loginItemFolder(LSSharedFileListType type) {
    return LSSharedFileListCreate(type)->folder();
}

LSSharedFileListRef openLoginItemList(LSSharedFileListType type, std::string folder) {
    return LSSharedFileListRef(new LSSharedFileList(type, std::move(folder)));
}

LSSharedFileListRef LSSharedFileListCreate(LSSharedFileListType type) {
    if (type == kLSSharedFileListGlobalLoginItems) {
        return openLoginItemList(type, autostart::kAllUsersFolder);
    }
    const std::string home = posix::homeFolder();
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/') {
        auto opened = std::make_shared<posix::FolderDescriptor>(config, home);
        if (isHomeOwners(opened->fd(), home)) {
            opened->enter("autostart");
            return LSSharedFileListRef(
                new LSSharedFileList(type, std::string(config) + "/autostart", std::move(opened)));
        }
        sayConfigHomeNotTaken(config, home + "/.config", opened->error());
    }
    return openLoginItemList(type, home + "/.config/autostart");
}

OSStatus LSSharedFileListSetAuthorization(const LSSharedFileListRef& list,
                                          AuthorizationRef authorization) {
    list->setAuthorization(authorization);
    return noErr;
}

std::vector<LSSharedFileListItem> LSSharedFileListCopySnapshot(const LSSharedFileListRef& list,
                                                               OSStatus* status) {
    std::vector<LSSharedFileListItem> items;
    int error = 0;
    const auto opened = list->opened(&error);
    const auto names = opened ? posix::namesInFolder(opened->fd()) : std::nullopt;
    if (status != nullptr) {
        // A folder that does not exist holds no items.
        *status = names || error == ENOENT ? noErr : ioErr;
    }
    const auto scan = std::make_shared<LSSharedFileListScan>();
    for (const auto& name : names.value_or(std::vector<std::string>{})) {
        if (autostart::isEntryName(name)) {
            items.push_back({list->folder(), name, opened, scan});
        }
    }
    std::sort(items.begin(), items.end(),
              [](const auto& a, const auto& b) { return a.fileName < b.fileName; });
    return items;
}

OSStatus LSSharedFileListItemResolve(const LSSharedFileListItem& item, unsigned /*flags*/,
                                     std::vector<FileURL>* urls) {
    urls->clear();
    for (const auto& launch : launchesOf(item)) {
        const auto program = DesktopEntry::launchedProgram(launch.arguments);
        if (!program) {
            continue;
        }
        auto url = FileURL::fileURLWithPath(autostart::targetOfProgram(*program));
        if (urls->empty() || urls->front().path() != url.path()) {
            urls->push_back(std::move(url));
        }
    }
    return urls->empty() ? kLSItemUnresolvableErr : noErr;
}

bool itemNamesFileIn(const LSSharedFileListItem& item, const std::string& folder,
                     ItemNaming naming) {
    const std::string home = posix::homeFolder();
    const std::string bare = posix::path::normalised(folder);
    const DriverIdentity::BundleFiles* files = nullptr; // read when a word names a file
    std::optional<DriverIdentity::BundleFiles> own;
    // The items of a snapshot share what they learn; an item of none learns alone.
    posix::FileLookups ownLookups;
    auto& lookups = item.scan ? item.scan->lookups : ownLookups;
    std::size_t lookedUp = 0;
    for (const auto& launch : launchesJudged(item, home, lookups, naming)) {
        for (const auto& word : DesktopEntry::namedWords(launch.arguments)) {
            const auto path = DesktopEntry::asPath(word, home);
            const bool within = posix::path::isWithin(DesktopEntry::lexicalPath(path), bare);
            if (within && naming == ItemNaming::Names) {
                return true;
            }
            const struct stat* info = lookedUp++ < kMaxLookups ? lookups.find(path) : nullptr;
            if (within && info != nullptr) {
                return true; // a file that is there, at a path inside the folder
            }
            if (info != nullptr) {
                if (!files) {
                    files = &filesOf(item, folder, own);
                }
                if (files->holds(*info)) {
                    return true;
                }
            }
        }
    }
    return false;
}

bool itemIsHidden(const LSSharedFileListItem& item) {
    const auto launches = launchesOf(item);
    return !launches.empty() && std::all_of(launches.begin(), launches.end(),
                                            [](const auto& launch) { return launch.hidden; });
}

std::vector<std::string> itemDisplayNames(const LSSharedFileListItem& item) {
    std::vector<std::string> names;
    for (auto& launch : launchesOf(item)) {
        names.push_back(std::move(launch.name));
    }
    return names;
}

OSStatus LSSharedFileListItemRemove(const LSSharedFileListRef& list,
                                    const LSSharedFileListItem& item) {
    int error = 0;
    if (!item.opened || item.opened != list->opened(&error) ||
        !autostart::isEntryName(item.fileName)) {
        return paramErr;
    }
    switch (routeFor(list)) {
    case privilege::Route::Direct: {
        const bool removed = ::unlinkat(item.opened->fd(), item.fileName.c_str(), 0) == 0;
        recordChange("remove-login-item", item.folder, item.fileName, removed);
        return removed ? noErr : ioErr;
    }
    case privilege::Route::ThroughHelper: {
        std::string ignored;
        return statusOf(list->authorization()->ask(
            {std::string(HelperProtocol::kRemove), item.fileName}, &ignored));
    }
    case privilege::Route::Denied:
        break;
    }
    return errAuthorizationDenied;
}

std::optional<LSSharedFileListItem> LSSharedFileListInsertItemURL(const LSSharedFileListRef& list,
                                                                  LSSharedFileListPosition,
                                                                  const FileURL& url) {
    if (url.path().empty() || url.path().front() != '/') {
        return std::nullopt;
    }
    switch (routeFor(list)) {
    case privilege::Route::Direct: {
        const auto name = autostart::writeEntry(list->folder(), url.path());
        recordChange("add-login-item", list->folder(), name.value_or(""), name.has_value());
        if (!name) {
            return std::nullopt;
        }
        int error = 0;
        return LSSharedFileListItem{list->folder(), *name, list->opened(&error), nullptr};
    }
    case privilege::Route::ThroughHelper: {
        std::string name;
        if (list->authorization()->ask({std::string(HelperProtocol::kInsert), url.path()}, &name) !=
                privilege::Status::Done ||
            !autostart::isEntryName(name)) {
            return std::nullopt;
        }
        int error = 0;
        return LSSharedFileListItem{list->folder(), name, list->opened(&error), nullptr};
    }
    case privilege::Route::Denied:
        break;
    }
    return std::nullopt;
}
