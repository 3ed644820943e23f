#include "Controller.h"

#include "DriverPaths.h"

void Controller::awakeFromNib() {
    const AuthorizationRef authorization = AuthorizeLoginItemChanges();
    auto list = OpenGlobalLoginItems(authorization);
    if (!loginItemExistsWithLoginItemReference(list, DriverPaths::kDriverBundle)) {
        enableLoginItemWithLoginItemsReference(list, DriverPaths::kDriverBundle);
    }
    list.reset();
    // Ends the privileged session, if the add started one, and reaps its helper.
    AuthorizationFree(authorization);
}
