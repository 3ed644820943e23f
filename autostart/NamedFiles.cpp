#include "autostart/NamedFiles.h"

#include "autostart/ExecLine.h"

#include "posix/Path.h"

#include <sys/stat.h>

#include <array>
#include <string_view>

namespace DesktopEntry {
namespace {

// Scripts inside scripts are looked into this deep.
constexpr int kMaxNesting = 4;
constexpr std::string_view kBlanks = " \t\n";
// Where a shell ends one command or word that quoting does not protect.
constexpr std::string_view kOperators = ";&|()<>`\n";
// What makes a word worth splitting as a script.
constexpr std::string_view kScriptSigns = " \t\n'\"\\;&|()<>`";

constexpr std::array<std::string_view, 2> kOwnRoots = {"/proc/self/root/",
                                                       "/proc/thread-self/root/"};
constexpr std::array<std::string_view, 2> kOwnWorkingFolders = {"/proc/self/cwd",
                                                                "/proc/thread-self/cwd"};
constexpr std::array<std::string_view, 3> kHomeSpellings = {"~", "$HOME", "${HOME}"};

// GLib's expansion of the field codes when it starts an entry with no
// files: "%%" is '%', any other code is nothing.
std::string withoutFieldCodes(const std::string& word) {
    std::string result;
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (word[i] != '%') {
            result += word[i];
        } else if (++i < word.size() && word[i] == '%') {
            result += '%';
        }
    }
    return result;
}

// The pieces of `text` between blanks and the shell's operators.
std::vector<std::string> splitAt(const std::string& text, std::string_view separators) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = std::min(text.find_first_of(separators, start), text.size());
        if (end > start) {
            pieces.push_back(text.substr(start, end - start));
        }
        start = end + 1;
    }
    return pieces;
}

// The words of `text` read as a shell script: quoted as the shell quotes
// (split at blanks alone when the quoting is broken), then cut at operators.
std::vector<std::string> scriptWords(const std::string& text) {
    std::string separators(kBlanks);
    separators += kOperators;
    std::vector<std::string> words;
    const auto quoted = shellWords(text);
    for (const auto& word : quoted.value_or(splitAt(text, kBlanks))) {
        for (auto& piece : splitAt(word, kOperators)) {
            words.push_back(std::move(piece));
        }
    }
    return words;
}

void addWords(const std::string& word, int nestingLeft, std::vector<std::string>& words) {
    words.push_back(word);
    const auto expanded = withoutFieldCodes(word);
    if (expanded != word) {
        words.push_back(expanded);
    }
    const auto equals = word.find('=');
    if (equals != std::string::npos) {
        words.push_back(word.substr(equals + 1));
    }
    if (nestingLeft == 0 || word.find_first_of(kScriptSigns) == std::string::npos) {
        return;
    }
    for (const auto& inner : scriptWords(word)) {
        if (inner != word) {
            addWords(inner, nestingLeft - 1, words);
        }
    }
}

bool startsWith(const std::string& text, std::string_view prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// `word` with a leading spelling of `folder` (which ends there or at a '/')
// put as `folder`'s path; none when it has none.
std::optional<std::string> inFolder(const std::string& word, std::string_view spelling,
                                    const std::string& folder) {
    if (!startsWith(word, spelling) ||
        (word.size() > spelling.size() && word[spelling.size()] != '/')) {
        return std::nullopt;
    }
    return folder + word.substr(spelling.size());
}

// The folders that a session's PATH holds on this system, the user's own
// program folders after them.
std::vector<std::string> searchFolders(const std::string& home) {
    return {"/usr/local/sbin", "/usr/local/bin", "/usr/sbin",          "/usr/bin",
            "/sbin",           "/bin",           home + "/.local/bin", home + "/bin"};
}

// Whether `path` is there and can be run.
bool runnable(const std::string& path, posix::FileLookups& lookups) {
    const struct stat* info = lookups.find(path);
    return info != nullptr && !S_ISDIR(info->st_mode) && (info->st_mode & 0111) != 0;
}

// Whether the program that `program` names can be run, a name without '/'
// looked up as PATH would find it.
bool isFound(const std::string& program, const std::string& home, posix::FileLookups& lookups) {
    if (program.find('/') != std::string::npos) {
        return runnable(asPath(program, home), lookups);
    }
    for (const auto& folder : searchFolders(home)) {
        if (!program.empty() && runnable(folder + '/' + program, lookups)) {
            return true;
        }
    }
    return false;
}

} // namespace

std::vector<std::string> namedWords(const std::vector<std::string>& arguments) {
    std::vector<std::string> words;
    for (const auto& argument : arguments) {
        addWords(argument, kMaxNesting, words);
    }
    return words;
}

std::string asPath(const std::string& word, const std::string& home) {
    for (const auto spelling : kHomeSpellings) {
        if (auto path = inFolder(word, spelling, home)) {
            return *path;
        }
    }
    for (const auto spelling : kOwnWorkingFolders) {
        if (auto path = inFolder(word, spelling, home)) {
            return *path;
        }
    }
    return !word.empty() && word.front() == '/' ? word : posix::path::join(home, word);
}

std::string lexicalPath(const std::string& path) {
    std::string result = posix::path::normalised(path);
    for (bool stripped = true; stripped;) {
        stripped = false;
        for (const auto root : kOwnRoots) {
            const auto bare = root.substr(0, root.size() - 1);
            if (result == bare || startsWith(result, root)) {
                result = result == bare ? "/" : result.substr(bare.size());
                stripped = true;
            }
        }
    }
    return result;
}

bool startsSomething(const Launch& launch, const std::string& home, posix::FileLookups& lookups) {
    return !launch.arguments.empty() && isFound(launch.arguments.front(), home, lookups) &&
           (launch.tryExec.empty() || isFound(launch.tryExec, home, lookups));
}

} // namespace DesktopEntry
