#pragma once

// Reads a program's arguments before anything else of the program starts, so
// that help, the version and a refusal need no display and change nothing.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace CommandLine {

// The programs' exit statuses.
enum ExitStatus {
    kComplete = 0, // done: everything asked for is in place (or gone)
    kIncomplete =
        1,      // it ran, and something is not as asked (left, or missing); the reason was told
    kUsage = 2, // the arguments were not understood; nothing was done
    kNotConfirmed = 3, // the user said no, or could not be asked; nothing was done
    kDisabled = 3,     // install --check: the item is there, disabled by an administrator
};

enum class Request { Run, Help, Version, Supports, Refused };

// The options beyond help, the version and --supports that a program knows,
// or'ed together.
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
    std::string supports;     // for Supports: the option asked about, without dashes
    std::string refused;      // for Refused: the first argument not understood
};

// One option as it is spelled, the one place of its names: the KnownOption
// that a program must know for it (0: every program knows it) and the field
// of Parsed that it sets (none for help, the version and --supports, which
// are requests).
struct Option {
    unsigned flag;
    char shortName; // '\0': none
    const char* longName;
    bool Parsed::*field;
    const char* argument = nullptr; // the name of the word it takes, if any
};

// Every option, in the order --help lists them.
extern const std::vector<Option> kOptions;

// Reads the arguments that follow the program's name. Known are -h and
// --help, --version, --supports NAME and the options of `known`; short
// options may be grouped ("-yh"). "--" ends the options, and since the
// programs take no operands, anything else is refused. A refusal wins over
// help, help over the version and --supports.
Parsed parse(const std::vector<std::string>& arguments, unsigned known);

// The package's name and version, as --version prints it: "Zorvane Vyx Drivers 7.0".
std::string versionText();

// The package's version alone: "7.0".
std::string packageVersion();

// For --quiet: standard error goes nowhere from now on, so that no human
// text is written (the exit status, and standard output, stay). False when
// it could not be done.
bool silenceStandardError();

// A program's outside face as --help tells it and its manual page
// describes it: what it is, what each option it knows does, and what each
// exit status means.
struct Face {
    const char* program;
    unsigned known; // its KnownOptions
    const char* synopsis;
    const char* about; // above the options
    // A line or more of help for each option it knows, help and the version
    // included, by the option's long name; lines break at '\n'.
    std::vector<std::pair<const char*, const char*>> optionHelp;
    const char* note; // below the options, or none
    std::vector<std::pair<int, const char*>> statuses;
};

extern const Face kUninstallFace;
extern const Face kInstallFace;

// The options of `face`, in kOptions' order.
std::vector<const Option*> optionsOf(const Face& face);

// The face's --help text: its usage, what it is, its options and statuses.
std::string helpText(const Face& face);

// The face's short usage, for a refusal.
std::string usageText(const Face& face);

// The arguments as the face's program knows them.
Parsed parse(const std::vector<std::string>& arguments, const Face& face);

// What a program says to a request that is not a run, and its exit status:
// for Help its help on standard output (0), for Version the version (0), for
// Supports nothing (0 when it knows the option asked about, else 1), for
// Refused the argument and its usage on standard error (kUsage). None for
// Run: the program goes on.
std::optional<int> answerWithoutRunning(const Parsed& parsed, const Face& face);

// For --json: writes `object` on standard output as one line and flushes it.
// Bytes that are not UTF-8 (a home folder's name may hold any) become U+FFFD
// rather than end the program after its work is done.
void writeJsonLine(const nlohmann::json& object);

} // namespace CommandLine
