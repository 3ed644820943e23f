// The login-item helper: changes the all-users login-item list on behalf of a
// program that is not root. It runs as root through pkexec, after the user
// passed the administrator prompt, and works only on the real all-users list.
//
//   loginitem-helper insert TARGET      prints the new entry's file name
//   loginitem-helper remove ENTRY-NAME

#include "DriverPaths.h"
#include "Platform.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

int insert(const LSSharedFileListRef& list, const std::string& target) {
    const auto item = LSSharedFileListInsertItemURL(list, kLSSharedFileListItemLast,
                                                    FileURL::fileURLWithPath(target));
    if (!item) {
        return 1;
    }
    std::printf("%s\n", item->fileName.c_str());
    return 0;
}

int remove(const LSSharedFileListRef& list, const std::string& fileName) {
    for (const auto& item : LSSharedFileListCopySnapshot(list)) {
        if (item.fileName == fileName) {
            return LSSharedFileListItemRemove(list, item) == noErr ? 0 : 1;
        }
    }
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s insert TARGET | remove ENTRY-NAME\n", argv[0]);
        return 2;
    }
    AuthorizationRef authorization = nullptr;
    AuthorizationCreate(&authorization);
    // Without interaction this is granted to root only: the helper never prompts.
    AuthorizationCopyRights(authorization, DriverPaths::kLoginItemRight,
                            kAuthorizationFlagDefaults);
    auto list = LSSharedFileListCreate(kLSSharedFileListGlobalLoginItems);
    LSSharedFileListSetAuthorization(list, authorization);

    int status = 2;
    if (std::strcmp(argv[1], "insert") == 0) {
        status = insert(list, argv[2]);
    } else if (std::strcmp(argv[1], "remove") == 0) {
        status = remove(list, argv[2]);
    }
    list.reset();
    AuthorizationFree(authorization);
    return status;
}
