// Paths taken apart and put together as strings: where '/' ends a component,
// and what a run of them, a trailing one or the root alone make.

#include "posix/Path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace posix;

struct SplitCase {
    const char* path;
    const char* folder;
    const char* name;
};

TEST(PathTest, SplitsOffTheLastComponentIgnoringTrailingSlashes) {
    // A path without a slash before its last component gets "." as its folder, while a path of
    // slashes alone gets "/" and an empty name.
    const SplitCase cases[] = {
        {"/a/b", "/a", "b"}, {"/a/b/", "/a", "b"}, {"/a", "/", "a"}, {"a", ".", "a"},
        {"a/", ".", "a"},    {"/", "/", ""},       {"//", "/", ""},  {"", ".", ""},
    };
    for (const auto& row : cases) {
        const auto [folder, name] = path::split(row.path);
        EXPECT_EQ(folder, row.folder) << row.path;
        EXPECT_EQ(name, row.name) << row.path;
    }
}

TEST(PathTest, JoinsWithOneSlash) {
    EXPECT_EQ(path::join("/a", "b"), "/a/b");
    EXPECT_EQ(path::join("/", "b"), "/b");
    // A slash that already ends the folder serves as the separator, so none is added.
    EXPECT_EQ(path::join("a/", "b"), "a/b");
}

// A shared prefix is not enough: "/a/bc" starts with "/a/b", but the component goes on after the
// b. The root, which itself ends in a slash, must still contain "/x".
TEST(PathTest, WithinMeansTheFolderOrBelowItByWholeComponents) {
    const struct {
        const char* path;
        const char* folder;
        bool within;
    } cases[] = {
        {"/a/b", "/a/b", true},   {"/a/b/c", "/a/b", true}, {"/a/b/", "/a/b", true},
        {"/a/bc", "/a/b", false}, {"/a", "/a/b", false},    {"/x", "/", true},
        {"/", "/", true},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(path::isWithin(row.path, row.folder), row.within)
            << row.path << " in " << row.folder;
    }
}

TEST(PathTest, ComponentsLeaveOutTheEmptyOnes) {
    EXPECT_EQ(path::components("/a//b/"), (std::vector<std::string>{"a", "b"}));
    // Dots are kept as ordinary components here; only normalised() resolves them.
    EXPECT_EQ(path::components("a/./.."), (std::vector<std::string>{"a", ".", ".."}));
    EXPECT_EQ(path::components("///"), std::vector<std::string>{});
    EXPECT_EQ(path::components(""), std::vector<std::string>{});
}

TEST(PathTest, NormalisesWithoutLookingAtTheFileSystem) {
    // Each ".." drops the component before it and is itself dropped at the root: in
    // "/a/b/../../../c" the first two remove b and a, the third finds nothing, and "/c" is left.
    // Names that merely begin with dots, such as "..x", stay. Since links are not consulted, the
    // result can name another folder than the kernel would reach.
    const std::pair<const char*, const char*> cases[] = {
        {"/a/./b/../c", "/a/c"},
        {"//a///b/", "/a/b"},
        {"/../..", "/"},
        {"/a/..", "/"},
        {"/", "/"},
        {"/a/b/../../../c", "/c"},
        {"/a/.hidden/..x", "/a/.hidden/..x"},
    };
    for (const auto& [path, expected] : cases) {
        EXPECT_EQ(path::normalised(path), expected) << path;
    }
}

} // namespace
