// Runs one login-item operation on an all-users list kept in any folder, for
// the benchmark: "exists" exits 0 when an item belongs to PATH and 1 when none
// does (as grep does); "remove" removes every item of PATH and exits 0.
//
//   list-op exists|remove FOLDER PATH

#include "loginitems/LoginItems.h"
#include "loginitems/SharedFileList.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    const std::string operation = argc == 4 ? argv[1] : "";
    if (operation != "exists" && operation != "remove") {
        std::fprintf(stderr, "usage: %s exists|remove FOLDER PATH\n", argv[0]);
        return 2;
    }
    AuthorizationRef authorization = nullptr;
    AuthorizationCreate(&authorization);
    AuthorizationCopyRights(authorization, "system.global-login-items.",
                            kAuthorizationFlagInteractionAllowed | kAuthorizationFlagExtendRights);
    auto list = openLoginItemList(kLSSharedFileListGlobalLoginItems, argv[2]);
    LSSharedFileListSetAuthorization(list, authorization);
    const LoginItems items;
    int status = 0;
    if (operation == "exists") {
        status = items.loginItemExistsWithLoginItemReference(list, argv[3]) ? 0 : 1;
    } else {
        items.disableLoginItemWithLoginItemsReference(list, argv[3]);
    }
    list.reset();
    AuthorizationFree(authorization);
    return status;
}
