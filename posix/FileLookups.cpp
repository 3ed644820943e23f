/*
 * Asks stat about a path once and gives later calls the remembered answer, a failure included.
 */
#include "posix/FileLookups.h"

namespace posix {

const struct stat* FileLookups::find(const std::string& path) {
    auto [at, isNew] = m_answers.try_emplace(path);
    if (isNew) {
        struct stat info {};
        if (::stat(path.c_str(), &info) == 0) {
            at->second = info;
        }
    }
    return at->second ? &*at->second : nullptr;
}

} // namespace posix
