#pragma once

// Paths taken apart and put together as strings, without looking at the file
// system: the one place that knows how '/' separates components.

#include <string>
#include <utility>
#include <vector>

namespace posix::path {

// The path without trailing '/'; the root stays "/".
std::string withoutTrailingSlashes(std::string path);

// The folder part and the last component, trailing '/' ignored: "/a/b/" gives
// ("/a", "b"), "/a" gives ("/", "a"), "a" gives (".", "a") and "/" ("/", "").
std::pair<std::string, std::string> split(const std::string& path);

// Whether `path` is `folder` or names something below it, compared as text
// component by component: "/a/bc" is not within "/a/b".
bool isWithin(const std::string& path, const std::string& folder);

// `name` inside `folder`, with one '/' between them.
std::string join(const std::string& folder, const std::string& name);

// The components between the '/', without the empty ones that a leading,
// trailing or repeated '/' makes.
std::vector<std::string> components(const std::string& path);

// The absolute path with "." and ".." components taken out and repeated '/'
// merged: ".." above the root stays at the root.
std::string normalised(const std::string& path);

} // namespace posix::path
