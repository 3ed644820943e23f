#include "LoginItems.h"

#include "DriverPaths.h"

bool LoginItemBelongsTo(const LSSharedFileListItem& item, const std::string& path) {
    FileURL url;
    if (LSSharedFileListItemResolve(item, 0, &url) != noErr) {
        return false;
    }
    return url.path().compare(0, path.size(), path) == 0;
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
    LSSharedFileListInsertItemURL(list, kLSSharedFileListItemLast, FileURL::fileURLWithPath(path));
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
