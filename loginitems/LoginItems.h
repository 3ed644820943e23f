#pragma once

#include "loginitems/Platform.h"

#include <optional>
#include <string>

// The operations on an opened login-item list that find, remove and add the
// items of one application. An item belongs to a path when a reading of it
// that a desktop would start names the path or a file inside it anywhere
// (see itemNamesFileIn); "/a/b.old" is not inside "/a/b".
class LoginItems {
public:
    virtual ~LoginItems() = default;

    // True when at least one item of the list belongs to `path`.
    bool loginItemExistsWithLoginItemReference(const LSSharedFileListRef& list,
                                               const std::string& path) const;

    // Removes every item of the list that belongs to `path`.
    void disableLoginItemWithLoginItemsReference(const LSSharedFileListRef& list,
                                                 const std::string& path) const;

    // Adds an item for `path` unless the list has one already (addLoginItemOnce).
    void enableLoginItemWithLoginItemsReference(const LSSharedFileListRef& list,
                                                const std::string& path) const;
};

// True when `item` names `path` or a file inside it, as a desktop would read
// it: every such item goes when the application goes, useless ones included.
bool loginItemBelongsTo(const LSSharedFileListItem& item, const std::string& path);

// True when a login would start a file of `path` that is there from `item`
// (or would but for Hidden=true): only such an item counts as the
// application's when one is to be there.
bool loginItemStarts(const LSSharedFileListItem& item, const std::string& path);

// The list's item for `path`: the first one that starts it, else one added
// now. Never a second item, which would start the program twice at every
// login; none when the list cannot be read whole or the add fails.
std::optional<LSSharedFileListItem> addLoginItemOnce(const LSSharedFileListRef& list,
                                                     const std::string& path);

// Creates an authorization and asks for the right to change the all-users
// login items, letting the platform prompt for it.
AuthorizationRef authorizeLoginItemChanges();

// Opens the all-users login items; changes are made under `authorization`.
LSSharedFileListRef openGlobalLoginItems(AuthorizationRef authorization);
