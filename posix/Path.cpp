/*
 * Handles paths purely as text: the file system is never asked, so links stay unresolved and a
 * path need not exist. Splitting trims trailing slashes first, while the component loops drop the
 * empty pieces that doubled slashes leave.
 */
#include "posix/Path.h"

#include <algorithm>
#include <string_view>

namespace posix::path {

// The size check keeps the root: "///" becomes "/", not an empty string.
std::string withoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

std::pair<std::string, std::string> split(const std::string& path) {
    const std::string trimmed = withoutTrailingSlashes(path);
    const auto slash = trimmed.rfind('/');
    if (slash == std::string::npos) {
        return {".", trimmed};
    }
    // "/usr" gives "/" and "usr"; "/" itself gives "/" and an empty name.
    return {slash == 0 ? "/" : trimmed.substr(0, slash), trimmed.substr(slash + 1)};
}

bool isWithin(const std::string& path, const std::string& folder) {
    // The '/' required after the prefix keeps "/home/ab" out of "/home/a". A `folder` other than
    // "/" must come without a trailing slash: "/a/b" does not count as within "/a/".
    return path == folder ||
           (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
            (folder == "/" || path[folder.size()] == '/'));
}

std::string join(const std::string& folder, const std::string& name) {
    return !folder.empty() && folder.back() == '/' ? folder + name : folder + '/' + name;
}

std::vector<std::string> components(const std::string& path) {
    std::vector<std::string> result;
    for (std::size_t start = 0; start < path.size();) {
        const auto end = std::min(path.find('/', start), path.size());
        if (end > start) {
            result.push_back(path.substr(start, end - start));
        }
        start = end + 1;
    }
    return result;
}

// A relative path comes out absolute: "a/./b/../c" gives "/a/c".
std::string normalised(const std::string& path) {
    std::string result;
    result.reserve(path.size());
    for (std::size_t start = 0; start < path.size();) {
        const auto end = std::min(path.find('/', start), path.size());
        const std::string_view component(path.data() + start, end - start);
        if (component == "..") {
            // Each kept component starts with its '/'; above the root is the root.
            result.resize(result.empty() ? 0 : result.rfind('/'));
        } else if (!component.empty() && component != ".") {
            result += '/';
            result += component;
        }
        start = end + 1;
    }
    return result.empty() ? "/" : result;
}

} // namespace posix::path
