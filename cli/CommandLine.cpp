/*
 * Turns a program's argument words into a Parsed, and carries out the requests that end a program
 * before its real work. parse walks the words and hands each one to takeArgument, which splits it
 * into a name and perhaps a word. take then looks the name up in kOptions and sets either a field
 * of Parsed or a flag in Requests. Once the words run out, the flags are reduced to one Request,
 * which answerWithoutRunning turns into output and an exit status, or into nothing for a run.
 * kOptions is shared by parsing, help and --supports, so a new option starts with a row there.
 */
#include "cli/CommandLine.h"

#include "posix/Files.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace CommandLine {

namespace {

// Long and short names go through the same search. An option the program does not know is skipped
// as if it had no row, so -y is refused by a program without kKnowsYes. The pointer goes into
// kOptions, which is const and outlives the callers.
const Option* optionNamed(const std::string& name, unsigned known) {
    for (const auto& option : kOptions) {
        const bool named = name == option.longName ||
                           (option.shortName != '\0' && name == std::string(1, option.shortName));
        if (named && (option.flag == 0 || (known & option.flag) != 0)) {
            return &option;
        }
    }
    return nullptr;
}

// What the arguments ask for beyond the options they set.
struct Requests {
    bool help = false;
    bool version = false;
    bool supports = false;
};

// Notes one option, by its name without dashes, and its word when it takes
// one; false when unknown, or when its word is missing.
bool take(const std::string& name, const std::optional<std::string>& word, unsigned known,
          Parsed& parsed, Requests& requests) {
    const Option* option = optionNamed(name, known);
    // Refuses both mismatches: an option that needs a word and has none, and a plain one given a
    // word, as in "--yes=1". "--supports=" passes, because an empty word still counts as a word.
    if (option == nullptr || (option->argument != nullptr) != word.has_value()) {
        return false;
    }
    if (option->field != nullptr) {
        parsed.*(option->field) = true;
    } else if (option->argument != nullptr) {
        requests.supports = true;
        parsed.supports = *word;
    } else if (name == "version") {
        // The last branch takes whatever has no field, no argument and is not "version". That
        // covers both "h" and "help", but a new row of that kind would also act as help unless it
        // gets a branch of its own here.
        requests.version = true;
    } else {
        requests.help = true;
    }
    return true;
}

// Whether the long option `name` takes a word.
bool takesWord(const std::string& name, unsigned known) {
    const Option* option = optionNamed(name, known);
    return option != nullptr && option->argument != nullptr;
}

// Takes one argument, a long option ("--name", "--name=word", or "--name"
// with the next argument as its word, which `next` then points past) or a
// group of short ones ("-yh").
bool takeArgument(const std::vector<std::string>& arguments, std::size_t& next, unsigned known,
                  Parsed& parsed, Requests& requests) {
    const std::string& argument = arguments[next++];
    if (argument.size() > 2 && argument.compare(0, 2, "--") == 0) {
        std::string name = argument.substr(2);
        std::optional<std::string> word;
        if (const auto equals = name.find('='); equals != std::string::npos) {
            // The word is copied before the name is cut at the first '='. "--supports=a=b"
            // therefore gives the name "supports" and the word "a=b".
            word = name.substr(equals + 1);
            name.resize(equals);
        } else if (takesWord(name, known) && next < arguments.size()) {
            // The following argument is taken whatever it looks like, dashes included. When there
            // is none, the word stays unset and take refuses the option.
            word = arguments[next++];
        }
        return take(name, word, known, parsed, requests);
    }
    if (argument.size() < 2 || argument[0] != '-' || argument[1] == '-') {
        return false;
    }
    // Letters take effect one by one, so "-yx" sets yes before x is refused. They are passed
    // without a word, so an option that needs one cannot be given in a group.
    for (std::size_t i = 1; i < argument.size(); ++i) {
        if (!take(argument.substr(i, 1), std::nullopt, known, parsed, requests)) {
            return false;
        }
    }
    return true;
}

} // namespace

const std::vector<Option> kOptions{
    {kKnowsYes, 'y', "yes", &Parsed::yes},
    {kKnowsCheck, '\0', "check", &Parsed::check},
    {kKnowsSystemOnly, '\0', "system-only", &Parsed::systemOnly},
    {kKnowsDriversOnly, '\0', "drivers-only", &Parsed::driversOnly},
    {kKnowsDryRun, 'n', "dry-run", &Parsed::dryRun},
    {kKnowsJson, '\0', "json", &Parsed::json},
    {kKnowsQuiet, 'q', "quiet", &Parsed::quiet},
    {0, 'h', "help", nullptr},
    {0, '\0', "version", nullptr},
    {0, '\0', "supports", nullptr, "OPTION"},
};

Parsed parse(const std::vector<std::string>& arguments, unsigned known) {
    Parsed parsed;
    Requests requests;
    bool optionsEnded = false;
    // No step in the loop header: takeArgument moves next itself, by one or, for a separate word,
    // by two.
    for (std::size_t next = 0; next < arguments.size();) {
        const std::string& argument = arguments[next];
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
            ++next;
        } else if (optionsEnded || !takeArgument(arguments, next, known, parsed, requests)) {
            parsed.request = Request::Refused;
            // The reference was bound before next moved, so this names the argument the step began
            // with.
            parsed.refused = argument;
            return parsed;
        }
    }
    parsed.request = requests.help       ? Request::Help
                     : requests.version  ? Request::Version
                     : requests.supports ? Request::Supports
                                         : Request::Run;
    return parsed;
}

Parsed parse(const std::vector<std::string>& arguments, const Face& face) {
    return parse(arguments, face.known);
}

std::string versionText() {
    // Joined by the preprocessor's rule for adjacent literals, so both macros must be string
    // literals.
    return PACKAGE_DISPLAY_NAME " " PACKAGE_VERSION;
}

std::string packageVersion() {
    return PACKAGE_VERSION;
}

bool silenceStandardError() {
    // Text still buffered must go out before the stream's target changes, or it would be lost with
    // the rest.
    std::fflush(stderr);
    return posix::discardStandardError();
}

std::optional<int> answerWithoutRunning(const Parsed& parsed, const Face& face) {
    switch (parsed.request) {
    case Request::Refused:
        std::fprintf(stderr, "%s: unknown argument '%s'\n%s", face.program, parsed.refused.c_str(),
                     usageText(face).c_str());
        return kUsage;
    case Request::Help:
        std::printf("%s", helpText(face).c_str());
        return EXIT_SUCCESS;
    case Request::Version:
        std::printf("%s\n", versionText().c_str());
        return EXIT_SUCCESS;
    case Request::Supports: {
        const auto options = optionsOf(face);
        const bool known = std::any_of(options.begin(), options.end(), [&](const Option* option) {
            // Compares long names only, among the options of this face: "yes" is known to
            // kUninstallFace but not to kInstallFace, and "y" to neither.
            return parsed.supports == option->longName;
        });
        return known ? kComplete : kIncomplete;
    }
    case Request::Run:
        break;
    }
    return std::nullopt;
}

void writeJsonLine(const nlohmann::json& object) {
    // Indent -1 keeps the object on one line, and line breaks inside strings are escaped by the
    // dump. The replace handler is needed because the default one throws on invalid UTF-8.
    const std::string text = object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
}

} // namespace CommandLine
