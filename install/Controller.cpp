#include "Controller.h"

#include "DriverPaths.h"

void Controller::awakeFromNib() {
    // The authorization is left to the end of the process, which follows at once.
    auto list = OpenGlobalLoginItems(AuthorizeLoginItemChanges());
    if (!loginItemExistsWithLoginItemReference(list, DriverPaths::kDriverBundle)) {
        enableLoginItemWithLoginItemsReference(list, DriverPaths::kDriverBundle);
    }
    list.reset();
}
