#include "loginitems/LoginItems.h"

#include "driver/DriverPaths.h"

bool LoginItemBelongsTo(const LSSharedFileListItem& item, const std::string& path) {
    // An entry that names the application's files is useless once they are
    // gone, whatever it starts them through.
    return LSSharedFileListItemNamesFileIn(item, path);
}

std::optional<LSSharedFileListItem> LoginItemAddOnce(const LSSharedFileListRef& list,
                                                     const std::string& path) {
    OSStatus status = noErr;
    auto items = LSSharedFileListCopySnapshot(list, &status);
    if (status != noErr) {
        return std::nullopt;
    }
    for (auto& item : items) {
        if (LoginItemBelongsTo(item, path)) {
            return std::move(item);
        }
    }
    return LSSharedFileListInsertItemURL(list, kLSSharedFileListItemLast,
                                         FileURL::fileURLWithPath(path));
}

bool LoginItems::loginItemExistsWithLoginItemReference(const LSSharedFileListRef& list,
                                                       const std::string& path) const {
    for (const auto& item : LSSharedFileListCopySnapshot(list)) {
        if (LoginItemBelongsTo(item, path)) {
            return true;
        }
    }
    return false;
}

void LoginItems::disableLoginItemWithLoginItemsReference(const LSSharedFileListRef& list,
                                                         const std::string& path) const {
    for (const auto& item : LSSharedFileListCopySnapshot(list)) {
        if (LoginItemBelongsTo(item, path)) {
            LSSharedFileListItemRemove(list, item);
        }
    }
}

void LoginItems::enableLoginItemWithLoginItemsReference(const LSSharedFileListRef& list,
                                                        const std::string& path) const {
    LoginItemAddOnce(list, path);
}

AuthorizationRef AuthorizeLoginItemChanges() {
    AuthorizationRef authorization = nullptr;
    AuthorizationCreate(&authorization);
    AuthorizationCopyRights(authorization, DriverPaths::kLoginItemRight,
                            kAuthorizationFlagInteractionAllowed | kAuthorizationFlagExtendRights);
    return authorization;
}

LSSharedFileListRef OpenGlobalLoginItems(AuthorizationRef authorization) {
    auto list = LSSharedFileListCreate(kLSSharedFileListGlobalLoginItems);
    LSSharedFileListSetAuthorization(list, authorization);
    return list;
}
