#include "cli/CommandLine.h"

#include "posix/Files.h"

#include <cstdio>
#include <cstdlib>

namespace CommandLine {

namespace {

// Notes one known option, by its name without dashes; false when unknown.
bool take(const std::string& name, unsigned known, Parsed& parsed, bool& help, bool& version) {
    if (name == "h" || name == "help") {
        help = true;
    } else if (name == "version") {
        version = true;
    } else if ((known & kKnowsYes) != 0 && (name == "y" || name == "yes")) {
        parsed.yes = true;
    } else if ((known & kKnowsCheck) != 0 && name == "check") {
        parsed.check = true;
    } else if ((known & kKnowsSystemOnly) != 0 && name == "system-only") {
        parsed.systemOnly = true;
    } else if ((known & kKnowsJson) != 0 && name == "json") {
        parsed.json = true;
    } else if ((known & kKnowsQuiet) != 0 && (name == "q" || name == "quiet")) {
        parsed.quiet = true;
    } else if ((known & kKnowsDriversOnly) != 0 && name == "drivers-only") {
        parsed.driversOnly = true;
    } else if ((known & kKnowsDryRun) != 0 && (name == "n" || name == "dry-run")) {
        parsed.dryRun = true;
    } else {
        return false;
    }
    return true;
}

// Takes one argument: a long option, or a group of short ones ("-yh").
bool takeArgument(const std::string& argument, unsigned known, Parsed& parsed, bool& help,
                  bool& version) {
    if (argument.size() > 2 && argument.compare(0, 2, "--") == 0) {
        return take(argument.substr(2), known, parsed, help, version);
    }
    if (argument.size() < 2 || argument[0] != '-' || argument[1] == '-') {
        return false;
    }
    for (std::size_t i = 1; i < argument.size(); ++i) {
        if (!take(argument.substr(i, 1), known, parsed, help, version)) {
            return false;
        }
    }
    return true;
}

} // namespace

Parsed parse(const std::vector<std::string>& arguments, unsigned known) {
    Parsed parsed;
    bool help = false;
    bool version = false;
    bool optionsEnded = false;
    for (const auto& argument : arguments) {
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
        } else if (optionsEnded || !takeArgument(argument, known, parsed, help, version)) {
            parsed.request = Request::Refused;
            parsed.refused = argument;
            return parsed;
        }
    }
    parsed.request = help ? Request::Help : version ? Request::Version : Request::Run;
    return parsed;
}

std::string versionText() {
    return PACKAGE_DISPLAY_NAME " " PACKAGE_VERSION;
}

std::string packageVersion() {
    return PACKAGE_VERSION;
}

bool silenceStandardError() {
    std::fflush(stderr);
    return posix::discardStandardError();
}

std::optional<int> answerWithoutRunning(const Parsed& parsed, const char* program,
                                        const char* usage, const char* help) {
    switch (parsed.request) {
    case Request::Refused:
        std::fprintf(stderr, "%s: unknown argument '%s'\n%s", program, parsed.refused.c_str(),
                     usage);
        return kUsage;
    case Request::Help:
        std::printf("%s\n%s", usage, help);
        return EXIT_SUCCESS;
    case Request::Version:
        std::printf("%s\n", versionText().c_str());
        return EXIT_SUCCESS;
    case Request::Run:
        break;
    }
    return std::nullopt;
}

void writeJsonLine(const nlohmann::json& object) {
    const std::string text = object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
}

} // namespace CommandLine
