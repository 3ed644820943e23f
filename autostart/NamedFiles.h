#pragma once

// The files that a login item names. However a desktop's launch starts its
// program (through env, a shell script, a wrapper such as nohup), the words
// it passes are what can name a file, so every one of them counts, and so
// does every word inside a shell script among them. A word is taken as the
// launched process would take it: relative to the home folder, where the
// session starts its programs, with "~" and $HOME as that folder.

#include "autostart/DesktopLaunch.h"
#include "posix/FileLookups.h"

#include <optional>
#include <string>
#include <vector>

namespace DesktopEntry {

// The words of `arguments` that may name a file: each argument, the same with
// its field codes expanded to nothing, what follows its first '=', and the
// same again for the words and commands of the shell script it may be
// (split by the shell's quoting, and at ; & | ( ) < > and backquotes), to a
// few levels of nesting.
std::vector<std::string> namedWords(const std::vector<std::string>& arguments);

// `word` as an absolute path from the home folder `home`; a process's own
// working folder under /proc is taken for `home` too.
std::string asPath(const std::string& word, const std::string& home);

// `path` without "." and ".." components or repeated '/', and with a
// process's own root folder under /proc taken for the root: how the path
// reads when nothing on it is a link.
std::string lexicalPath(const std::string& path);

// Whether the launch would start a program at all: its program and TryExec
// are executable files (a name without '/' is looked up in the folders of a
// session's usual PATH and the user's ~/.local/bin and ~/bin). The files are
// looked up through `lookups`.
bool startsSomething(const Launch& launch, const std::string& home, posix::FileLookups& lookups);

} // namespace DesktopEntry
