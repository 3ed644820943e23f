#pragma once

// The login-item lists: the all-users list is the XDG autostart system folder
// and the per-user list the user's autostart folder; one item is one desktop
// entry file.

#include "loginitems/Authorization.h"
#include "loginitems/FileURL.h"
#include "loginitems/OSStatus.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

enum LSSharedFileListType {
    kLSSharedFileListGlobalLoginItems,  // every user's, needs the login-item right to change
    kLSSharedFileListSessionLoginItems, // the current user's own
};

enum LSSharedFileListPosition { kLSSharedFileListItemLast };

class LSSharedFileList;
struct LSSharedFileListDeleter {
    void operator()(LSSharedFileList* list) const;
};
// An opened list; releasing it (reset or scope end) frees the handle.
using LSSharedFileListRef = std::unique_ptr<LSSharedFileList, LSSharedFileListDeleter>;

namespace posix {
class FolderDescriptor;
}
// What the items of one snapshot learn of the file system together.
struct LSSharedFileListScan;

// One item of a snapshot: an entry file in the list's folder, with that folder
// as the list held it open, which the item is read and removed through.
struct LSSharedFileListItem {
    std::string folder;
    std::string fileName;
    std::shared_ptr<const posix::FolderDescriptor> opened;
    // Shared by the items of one snapshot, which are all of one moment: the
    // files of a folder asked about are read, and each path that an entry
    // names is looked up, once for all of them.
    std::shared_ptr<LSSharedFileListScan> scan = nullptr;
};

// Opens the list; never null. The current user's list is the autostart folder
// below XDG_CONFIG_HOME when that names a folder of the home folder's owner,
// otherwise below ~/.config (standard error then says why in one line); the
// owner is checked on the folder held open that the list is then read from.
LSSharedFileListRef LSSharedFileListCreate(LSSharedFileListType type);

// Later changes to the list are made under `authorization`, which the caller
// keeps alive for as long as the list may change.
OSStatus LSSharedFileListSetAuthorization(const LSSharedFileListRef& list,
                                          AuthorizationRef authorization);

// The list's items at this moment, ordered by file name; the snapshot stays
// valid while items are removed. `*status`, when given, is noErr when the
// whole list was read (a list whose folder does not exist is empty), and
// otherwise says that the items returned may not be all there are.
std::vector<LSSharedFileListItem> LSSharedFileListCopySnapshot(const LSSharedFileListRef& list,
                                                               OSStatus* status = nullptr);

// On noErr `*urls` holds the file URLs of the programs or application folders
// that the desktops would start from the item, one for each distinct reading,
// or would but for Hidden=true (see itemIsHidden); entries that cannot be
// read, that no desktop would start, or that name no absolute program do not
// resolve.
OSStatus LSSharedFileListItemResolve(const LSSharedFileListItem& item, unsigned flags,
                                     std::vector<FileURL>* urls);

// Removes the item's entry file itself (a symbolic link is removed, never its
// target), by its name in the list's folder as held open when the item was
// listed (see FolderDescriptor), whatever the folder's path leads to by now.
OSStatus LSSharedFileListItemRemove(const LSSharedFileListRef& list,
                                    const LSSharedFileListItem& item);

// Adds an item that starts `url` at login; the new item, or none on failure.
std::optional<LSSharedFileListItem> LSSharedFileListInsertItemURL(const LSSharedFileListRef& list,
                                                                  LSSharedFileListPosition position,
                                                                  const FileURL& url);

// How an item must name a folder's files to be taken for the folder's.
enum class ItemNaming {
    // For removing: a reading names `folder` or a file inside it anywhere
    // among its words (see NamedFiles.h), as the same file (device and
    // inode, links and ".." followed as the kernel follows them) where the
    // word names one that exists, and by its path's components in any case.
    // When one reading starts a program, the readings that would start
    // nothing (a folder, a missing file, a skipped entry) do not count; when
    // none does, every reading counts, so that a useless entry still goes.
    Names,
    // For adding: a reading that a login would start names a file of the
    // folder that is there, as the same file; an entry naming files that are
    // missing (an older version's program) starts nothing of the folder.
    Starts,
};

// Whether the item names `folder` or a file inside it as `naming` says.
bool itemNamesFileIn(const LSSharedFileListItem& item, const std::string& folder,
                     ItemNaming naming = ItemNaming::Names);

// Whether the item is disabled: every desktop reading of it says Hidden=true,
// so none starts it; an administrator's or user's choice to keep.
bool itemIsHidden(const LSSharedFileListItem& item);

// The item's untranslated Name as each desktop that would start it (but for
// Hidden=true) reads it; empty when none would.
std::vector<std::string> itemDisplayNames(const LSSharedFileListItem& item);

// A list on a folder of the caller's choice, with the rules of the given list
// type, for tests and benchmarks.
LSSharedFileListRef openLoginItemList(LSSharedFileListType type, std::string folder);

// The folder that holds the list of that type for this process.
std::string loginItemFolder(LSSharedFileListType type);
