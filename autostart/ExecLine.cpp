#include "autostart/ExecLine.h"

#include <glib.h>

#include <algorithm>
#include <array>
#include <string_view>

namespace DesktopEntry {
namespace {

// One word of a command line; none for an Exec argument with a field code.
using Words = std::vector<std::optional<std::string>>;

template <std::size_t N>
bool isOneOf(const std::string& word, const std::array<std::string_view, N>& spellings) {
    return std::find(spellings.begin(), spellings.end(), word) != spellings.end();
}

// `env` and the shells, started through PATH or from their usual places.
bool isEnv(const std::string& program) {
    constexpr std::array<std::string_view, 3> kEnv = {"env", "/usr/bin/env", "/bin/env"};
    return isOneOf(program, kEnv);
}

bool isShell(const std::string& program) {
    constexpr std::array<std::string_view, 9> kShells = {"sh",   "/bin/sh",   "/usr/bin/sh",
                                                         "bash", "/bin/bash", "/usr/bin/bash",
                                                         "dash", "/bin/dash", "/usr/bin/dash"};
    return isOneOf(program, kShells);
}

// What env takes for a variable assignment rather than the program.
bool isAssignment(const std::string& argument) {
    const auto equals = argument.find('=');
    return equals != std::string::npos && equals > 0 && argument.front() != '-';
}

// Turns "%%" back into "%"; any other field code makes the word unknown.
std::optional<std::string> undoPercentEscapes(const std::string& argument) {
    std::string result;
    for (std::size_t i = 0; i < argument.size(); ++i) {
        if (argument[i] == '%') {
            if (i + 1 == argument.size() || argument[i + 1] != '%') {
                return std::nullopt;
            }
            ++i;
        }
        result += argument[i];
    }
    return result;
}

// Words by the shell's quoting rules, for `sh -c` and env's `-S`.
std::optional<Words> commandWords(const std::string& text) {
    const auto words = shellWords(text);
    return words ? std::optional<Words>(Words(words->begin(), words->end())) : std::nullopt;
}

enum class EnvTakes { Nothing, Operand, SplitString };

struct EnvOption {
    std::string_view name;
    EnvTakes takes;
};

// The options of env that still run the program; any other one is not followed.
constexpr std::array<EnvOption, 6> kEnvOptions = {{
    {"-i", EnvTakes::Nothing},
    {"--ignore-environment", EnvTakes::Nothing},
    {"-", EnvTakes::Nothing},
    {"-u", EnvTakes::Operand},
    {"--unset", EnvTakes::Operand},
    {"-S", EnvTakes::SplitString},
}};

// The option `word` names, with its operand when it is written in the same word
// ("-uNAME", "--unset=NAME", "-S'...'", "--split-string=...").
std::optional<std::pair<EnvTakes, std::optional<std::string>>> envOption(const std::string& word) {
    if (word == "--split-string" || word.rfind("--split-string=", 0) == 0) {
        return envOption("-S" + word.substr(std::min(word.size(), std::size_t{15})));
    }
    for (const auto& option : kEnvOptions) {
        if (word == option.name) {
            return std::make_pair(option.takes, std::optional<std::string>());
        }
        const bool isShort = option.name.size() == 2;
        const auto attached = std::string(option.name) + (isShort ? "" : "=");
        if (option.takes != EnvTakes::Nothing && word.size() > attached.size() &&
            word.compare(0, attached.size(), attached) == 0) {
            return std::make_pair(option.takes, std::optional(word.substr(attached.size())));
        }
    }
    return std::nullopt;
}

// The command that env runs, from the words after "env": its options are
// passed over (a -S string split into words in their place, as env does), then
// its variable assignments.
std::optional<Words> afterEnv(Words words) {
    bool options = true;
    for (std::size_t i = 0; i < words.size();) {
        if (!words[i]) {
            return std::nullopt;
        }
        const std::string word = *words[i++];
        if (options && word == "--") {
            options = false;
            continue;
        }
        if (!options || word.empty() || word.front() != '-') {
            options = false;
            if (isAssignment(word)) {
                continue;
            }
            return Words(words.begin() + static_cast<long>(i) - 1, words.end());
        }
        const auto option = envOption(word);
        if (!option) {
            return std::nullopt;
        }
        auto operand = option->second;
        if (option->first != EnvTakes::Nothing && !operand) {
            if (i == words.size() || !words[i]) {
                return std::nullopt;
            }
            operand = words[i++];
        }
        if (option->first == EnvTakes::SplitString) {
            const auto split = commandWords(*operand);
            if (!split) {
                return std::nullopt;
            }
            words.insert(words.begin() + static_cast<long>(i), split->begin(), split->end());
        }
    }
    return std::nullopt;
}

// The command of `sh -c SCRIPT`: the script's first command, past "exec".
std::optional<Words> shellCommand(const Words& words) {
    if (words.size() < 3 || words[1] != "-c" || !words[2]) {
        return std::nullopt;
    }
    auto script = commandWords(*words[2]);
    if (script && !script->empty() && script->front() == "exec") {
        script->erase(script->begin());
    }
    return script;
}

} // namespace

std::optional<std::vector<std::string>> shellWords(const std::string& text) {
    gchar** words = nullptr;
    if (text.empty() || !g_shell_parse_argv(text.c_str(), nullptr, &words, nullptr)) {
        return std::nullopt;
    }
    std::vector<std::string> result(words, words + g_strv_length(words));
    g_strfreev(words);
    return result;
}

std::optional<std::string> startedProgram(const std::vector<std::string>& arguments) {
    Words words;
    for (const auto& argument : arguments) {
        words.push_back(undoPercentEscapes(argument));
    }
    // Each step drops at least the program's own word and splits only text
    // shorter than the words it replaces, so the walk ends.
    for (;;) {
        if (words.empty() || !words.front()) {
            return std::nullopt;
        }
        std::optional<Words> next;
        if (isEnv(*words.front())) {
            next = afterEnv(Words(words.begin() + 1, words.end()));
        } else if (isShell(*words.front())) {
            next = shellCommand(words);
        } else {
            return words.front();
        }
        if (!next) {
            return std::nullopt;
        }
        words = std::move(*next);
    }
}

} // namespace DesktopEntry
