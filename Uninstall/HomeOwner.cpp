#include "HomeOwner.h"

#include "Platform.h"
#include "Spawn.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace HomeOwner {
namespace {

// Drops to `uid` and `gid` for good, with no supplementary groups; true only
// when root's rights cannot be taken back.
bool becomeUser(uid_t uid, gid_t gid) {
    return ::setgroups(0, nullptr) == 0 && ::setgid(gid) == 0 && ::setuid(uid) == 0 &&
           ::getuid() == uid && ::geteuid() == uid && ::getgid() == gid && ::getegid() == gid &&
           ::setuid(0) != 0;
}

} // namespace

void run(const std::function<void()>& removal) {
    struct stat home {};
    if (::geteuid() != 0 || ::stat(NSHomeDirectory().c_str(), &home) != 0 || home.st_uid == 0) {
        removal();
        return;
    }
    // The owner's own group when the user database knows the owner.
    const passwd* owner = ::getpwuid(home.st_uid);
    const gid_t gid = owner != nullptr ? owner->pw_gid : home.st_gid;
    const pid_t child = ::fork();
    if (child == 0) {
        if (becomeUser(home.st_uid, gid)) {
            removal();
        }
        ::_exit(0);
    }
    if (child > 0) {
        posix::waitForEnd(child);
    }
}

} // namespace HomeOwner
