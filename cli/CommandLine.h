#pragma once

// Reads a program's arguments before anything else of the program starts, so
// that help, the version and a refusal need no display and change nothing.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace CommandLine {

// The programs' exit statuses.
enum ExitStatus {
    kComplete = 0, // done: everything asked for is in place (or gone)
    kIncomplete =
        1,      // it ran, and something is not as asked (left, or missing); the reason was told
    kUsage = 2, // the arguments were not understood; nothing was done
    kNotConfirmed = 3, // the user said no, or could not be asked; nothing was done
};

enum class Request { Run, Help, Version, Refused };

// The options beyond help and the version that a program knows, or'ed together.
enum KnownOption : unsigned {
    kKnowsYes = 1u << 0,         // -y, --yes
    kKnowsCheck = 1u << 1,       // --check
    kKnowsSystemOnly = 1u << 2,  // --system-only
    kKnowsJson = 1u << 3,        // --json
    kKnowsQuiet = 1u << 4,       // -q, --quiet
    kKnowsDriversOnly = 1u << 5, // --drivers-only
    kKnowsDryRun = 1u << 6,      // -n, --dry-run
};

struct Parsed {
    Request request = Request::Run;
    bool yes = false;         // -y or --yes, where the program knows it
    bool check = false;       // --check, where the program knows it
    bool systemOnly = false;  // --system-only, where the program knows it
    bool json = false;        // --json, where the program knows it
    bool quiet = false;       // -q or --quiet, where the program knows it
    bool driversOnly = false; // --drivers-only, where the program knows it
    bool dryRun = false;      // -n or --dry-run, where the program knows it
    std::string refused;      // for Refused: the first argument not understood
};

// Reads the arguments that follow the program's name. Known are -h and
// --help, --version and the options of `known`; short options may be
// grouped ("-yh"). "--" ends the options, and since the programs take no
// operands, anything else is refused. A refusal wins over help, help over the
// version.
Parsed parse(const std::vector<std::string>& arguments, unsigned known);

// The package's name and version, as --version prints it: "Zorvane Vyx Drivers 7.0".
std::string versionText();

// The package's version alone: "7.0".
std::string packageVersion();

// For --quiet: standard error goes nowhere from now on, so that no human
// text is written (the exit status, and standard output, stay). False when
// it could not be done.
bool silenceStandardError();

// What a program says to a request that is not a run, and its exit status:
// for Help `usage` and `help` on standard output (0), for Version the version
// (0), for Refused the argument and `usage` on standard error (kUsage). None
// for Run: the program goes on.
std::optional<int> answerWithoutRunning(const Parsed& parsed, const char* program,
                                        const char* usage, const char* help);

// For --json: writes `object` on standard output as one line and flushes it.
// Bytes that are not UTF-8 (a home folder's name may hold any) become U+FFFD
// rather than end the program after its work is done.
void writeJsonLine(const nlohmann::json& object);

} // namespace CommandLine
