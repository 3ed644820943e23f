#include "Uninstall/run/HomeOwner.h"

#include "posix/Descriptor.h"
#include "posix/Eintr.h"
#include "posix/HomeFolder.h"
#include "posix/Spawn.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace HomeOwner {
namespace {

constexpr char kNothingLeft = '0';
constexpr char kIncomplete = '1';

// Drops to `uid` and `gid` for good, with no supplementary groups; true only
// when root's rights cannot be taken back.
bool becomeUser(uid_t uid, gid_t gid) {
    return ::setgroups(0, nullptr) == 0 && ::setgid(gid) == 0 && ::setuid(uid) == 0 &&
           ::getuid() == uid && ::geteuid() == uid && ::getgid() == gid && ::getegid() == gid &&
           ::setuid(0) != 0;
}

// The child's whole life. It is forked from a program that may have threads
// and does not exec: `work` reads folders and parses entries, and so
// allocates and takes library locks. glibc keeps its allocator usable in the
// child of a fork, but a lock that another thread held at the fork (one of
// GLib's, say) is never released here, and the child would hang; the parent's
// bounded wait then counts the work as left. The answer goes out with write(2)
// and the child ends with _exit, flushing no stdio buffer of the parent's.
[[noreturn]] void serveAsUser(uid_t uid, gid_t gid, const std::function<bool()>& work, int answer) {
    if (becomeUser(uid, gid)) {
        const char left = work() ? kIncomplete : kNothingLeft;
        posix::retryOnEintr([&] { return ::write(answer, &left, 1); });
    }
    ::_exit(0);
}

// The child's answer, if it comes within `patience`.
std::optional<bool> awaitAnswer(int answer, std::chrono::milliseconds patience) {
    const auto end = std::chrono::steady_clock::now() + patience;
    pollfd ready{answer, POLLIN, 0};
    // An interrupted wait goes on for what is left of `patience`.
    const int count = posix::retryOnEintr([&] {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        return ::poll(&ready, 1, static_cast<int>(std::max<long long>(0, left.count())));
    });
    char byte = 0;
    if (count <= 0 || posix::retryOnEintr([&] { return ::read(answer, &byte, 1); }) != 1) {
        return std::nullopt;
    }
    return byte != kNothingLeft;
}

// The user that sudo names as the one who called it, or none.
std::optional<uid_t> sudoCaller() {
    const char* text = std::getenv("SUDO_UID");
    if (text == nullptr || *text == '\0') {
        return std::nullopt;
    }
    char* end = nullptr;
    const unsigned long long uid = std::strtoull(text, &end, 10);
    if (*end != '\0' || *text == '-' || uid >= static_cast<uid_t>(-1)) {
        return static_cast<uid_t>(-1); // matches no home
    }
    return static_cast<uid_t>(uid);
}

} // namespace

Identity identityOfHome() {
    if (::geteuid() != 0) {
        return {::getuid(), {}};
    }
    const std::string home = posix::homeFolder();
    const auto owner = posix::ownerOfOwnFolder(home);
    if (!owner) {
        return {std::nullopt,
                "the home folder " + home +
                    " is not a folder of its owner's own (a link of a user's, no folder, "
                    "or one reached through another user's folder or link)"};
    }
    const auto caller = sudoCaller();
    if (*owner != 0 && caller && *owner != *caller) {
        return {std::nullopt, "the home folder " + home + " is user " + std::to_string(*owner) +
                                  "'s, not that of the user who called sudo (SUDO_UID)"};
    }
    return {*owner, {}};
}

std::optional<bool> run(const Identity& identity, const std::function<bool()>& work,
                        std::chrono::milliseconds patience) {
    if (!identity.user) {
        return std::nullopt;
    }
    if (::geteuid() != 0 || *identity.user == 0) {
        return work();
    }
    // The owner's own group when the user database knows the owner; otherwise the owner's id.
    const passwd* owner = ::getpwuid(*identity.user);
    const gid_t gid = owner != nullptr ? owner->pw_gid : static_cast<gid_t>(*identity.user);
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        return std::nullopt;
    }
    posix::Descriptor answer(ends[0]);
    posix::Descriptor answerEnd(ends[1]);
    const pid_t child = ::fork();
    if (child == 0) {
        serveAsUser(*identity.user, gid, work, answerEnd.get());
    }
    answerEnd.reset(); // so that a child that ends without answering shows as the pipe's end
    const auto left = child > 0 ? awaitAnswer(answer.get(), patience) : std::nullopt;
    // Once answered or past its time the child has nothing more to do, even if stopped.
    if (child > 0) {
        ::kill(child, SIGKILL);
        posix::waitForEnd(child);
    }
    return left;
}

} // namespace HomeOwner
