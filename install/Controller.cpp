#include "Controller.h"

#include "DriverPaths.h"

void Controller::awakeFromNib() {
    AuthorizationRef authorization = nullptr;
    AuthorizationCreate(&authorization);
    AuthorizationCopyRights(authorization, DriverPaths::kLoginItemRight,
                            kAuthorizationFlagInteractionAllowed | kAuthorizationFlagExtendRights);

    auto list = LSSharedFileListCreate(kLSSharedFileListGlobalLoginItems);
    LSSharedFileListSetAuthorization(list, authorization);
    if (!loginItemExistsWithLoginItemReference(list, DriverPaths::kDriverBundle)) {
        enableLoginItemWithLoginItemsReference(list, DriverPaths::kDriverBundle);
    }
    list.reset();
    // The authorization is left to the end of the process, which follows at once.
}
