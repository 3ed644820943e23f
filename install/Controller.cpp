#include "install/Controller.h"

#include "driver/DriverPaths.h"
#include "driver/InstallFolder.h"

namespace {

// Asked again after a failed change, the right is refused only when the user
// refused the administrator prompt or none could be shown.
std::string whyNotAdded(AuthorizationRef authorization) {
    const auto status = AuthorizationCopyRights(authorization, DriverPaths::kLoginItemRight,
                                                kAuthorizationFlagInteractionAllowed |
                                                    kAuthorizationFlagExtendRights);
    if (status != noErr) {
        return "the driver's all-users login item was not added: administrator rights were "
               "refused or could not be asked for";
    }
    return "the driver's all-users login item was not added: its entry could not be written in "
           "the all-users autostart folder";
}

} // namespace

std::optional<std::string> Controller::awakeFromNib() {
    const AuthorizationRef authorization = authorizeLoginItemChanges();
    auto list = openGlobalLoginItems(authorization);
    std::optional<std::string> failure;
    if (const auto why = InstallFolder::distrustOfWhatIsThere()) {
        // Every user's login would start a program that another user controls.
        failure = "the driver's all-users login item was not added: running as root, the install "
                  "folder is not trusted: " +
                  *why;
    } else if (!addLoginItemOnce(list, DriverPaths::kDriverBundle)) {
        // The item found, or the one just added, is the answer: the entries
        // are read once, and an entry this run wrote is not read back.
        failure = whyNotAdded(authorization);
    }
    list.reset();
    // Ends the privileged session, if the add started one, and reaps its helper.
    AuthorizationFree(authorization);
    return failure;
}

Controller::DriverItem Controller::driverLoginItem() const {
    DriverItem found;
    for (const auto& item :
         LSSharedFileListCopySnapshot(LSSharedFileListCreate(kLSSharedFileListGlobalLoginItems))) {
        if (!loginItemStarts(item, DriverPaths::kDriverBundle)) {
            continue;
        }
        found.file = item.folder + '/' + item.fileName;
        if (!itemIsHidden(item)) {
            found.state = ItemState::Present;
            return found;
        }
        found.state = ItemState::Disabled;
    }
    return found;
}
