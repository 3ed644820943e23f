#include "loginitems/LoginItems.h"

#include "driver/DriverPaths.h"

bool loginItemBelongsTo(const LSSharedFileListItem& item, const std::string& path) {
    // An entry that names the application's files is useless once they are
    // gone, whatever it starts them through.
    return itemNamesFileIn(item, path);
}

bool loginItemStarts(const LSSharedFileListItem& item, const std::string& path) {
    return itemNamesFileIn(item, path, ItemNaming::Starts);
}

std::optional<LSSharedFileListItem> addLoginItemOnce(const LSSharedFileListRef& list,
                                                     const std::string& path) {
    OSStatus status = noErr;
    auto items = LSSharedFileListCopySnapshot(list, &status);
    if (status != noErr) {
        return std::nullopt;
    }
    for (auto& item : items) {
        if (loginItemStarts(item, path)) {
            return std::move(item);
        }
    }
    return LSSharedFileListInsertItemURL(list, kLSSharedFileListItemLast,
                                         FileURL::fileURLWithPath(path));
}

bool LoginItems::loginItemExistsWithLoginItemReference(const LSSharedFileListRef& list,
                                                       const std::string& path) const {
    for (const auto& item : LSSharedFileListCopySnapshot(list)) {
        if (loginItemBelongsTo(item, path)) {
            return true;
        }
    }
    return false;
}

void LoginItems::disableLoginItemWithLoginItemsReference(const LSSharedFileListRef& list,
                                                         const std::string& path) const {
    // Removes every match, not just the first, since several entries may name the application's
    // files.
    for (const auto& item : LSSharedFileListCopySnapshot(list)) {
        if (loginItemBelongsTo(item, path)) {
            LSSharedFileListItemRemove(list, item);
        }
    }
}

void LoginItems::enableLoginItemWithLoginItemsReference(const LSSharedFileListRef& list,
                                                        const std::string& path) const {
    addLoginItemOnce(list, path);
}

// The caller owns the returned reference and releases it with AuthorizationFree. Both flags are
// needed for AuthorizationCopyRights to allow the prompt.
AuthorizationRef authorizeLoginItemChanges() {
    AuthorizationRef authorization = nullptr;
    AuthorizationCreate(&authorization);
    AuthorizationCopyRights(authorization, DriverPaths::kLoginItemRight,
                            kAuthorizationFlagInteractionAllowed | kAuthorizationFlagExtendRights);
    return authorization;
}

LSSharedFileListRef openGlobalLoginItems(AuthorizationRef authorization) {
    auto list = LSSharedFileListCreate(kLSSharedFileListGlobalLoginItems);
    LSSharedFileListSetAuthorization(list, authorization);
    return list;
}
