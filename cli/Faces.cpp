// The programs' outside faces: their options' help, their exit statuses, and
// the --help and usage texts made of them. The manual pages say the same
// (tests/cli/ManualPagesTest.cpp holds them to these tables).

#include "cli/CommandLine.h"

#include <algorithm>

namespace CommandLine {

// The flags and the help entries must be kept in step: the flags decide what parse accepts and
// what helpText lists, while an entry only supplies the text, found by long name. Texts that run
// over several lines carry bare line breaks with no indentation and no break at the end, because
// usageText, optionLine and statusLine add both. The about text is the exception: it is printed as
// it stands, from the left margin.
const Face kUninstallFace{
    "Uninstall",
    kKnowsYes | kKnowsSystemOnly | kKnowsDriversOnly | kKnowsDryRun | kKnowsJson | kKnowsQuiet,
    "[--yes|--dry-run [--system-only|--drivers-only] [--json] [--quiet]]\n"
    "[--help] [--version] [--supports OPTION]",
    "Removes Zorvane Vyx Drivers from this machine: stops the running driver,\n"
    "removes its login items, deletes the install folder with administrator rights\n"
    "and the user's preferences file, and tells the outcome.\n"
    "\n"
    "With a display it asks in a dialog; without one, on the terminal.",
    {
        {"yes", "remove without asking; no window, the outcome on standard error"},
        {"system-only", "with --yes: only stop every driver and remove the all-users\n"
                        "login items, as the Debian package's removal does; files, the\n"
                        "users' own items and preferences stay"},
        {"drivers-only", "with --yes: only stop every driver, as the Debian\n"
                         "package's upgrade does; the login items stay"},
        {"dry-run", "change nothing and ask nothing: make the same looks as --yes\n"
                    "and tell what it would remove and stop, and what would keep it\n"
                    "from that (a driver that cannot end, a folder it may not\n"
                    "remove, dpkg's lock held by another package manager)"},
        {"json", "with --yes or --dry-run: also write the outcome on standard\n"
                 "output as one JSON object (status, each thing removed or left;\n"
                 "for --dry-run each thing it would remove, stop or be kept from)"},
        {"quiet", "with --yes or --dry-run: write nothing on standard error; the\n"
                  "exit status (and --json's object) still tell the outcome"},
        {"help", "show this help and change nothing"},
        {"version", "show the package's name and version and change nothing"},
        {"supports", "change nothing; exit 0 when this program knows --OPTION,\n"
                     "1 when it does not"},
    },
    "--system-only and --drivers-only go with --dry-run as with --yes.",
    {
        {kComplete, "everything removed; for --dry-run, nothing would keep it from that"},
        {kIncomplete, "something is left (the outcome names it); for --dry-run,\n"
                      "something would keep it from removing everything"},
        {kUsage, "usage error, nothing changed"},
        {kNotConfirmed, "not confirmed, nothing changed"},
    },
};

// Without kKnowsYes and kKnowsDryRun, -y and -n are refused here. Status 3 is kDisabled in this
// table and kNotConfirmed in the other; the two share a number, so each face lists only the
// meaning that applies to it. The null note makes helpText leave that paragraph out.
const Face kInstallFace{
    "install",
    kKnowsCheck | kKnowsJson | kKnowsQuiet,
    "[--check [--json]] [--quiet] [--help] [--version] [--supports OPTION]",
    "Registers the driver application /Applications/Zorvane Vyx Drivers/Corvantile.app\n"
    "as a login item of every user, unless an item for it is there already.",
    {
        {"check", "change nothing; tell whether the item is there (status 0),\n"
                  "missing (1) or disabled by Hidden=true (3)"},
        {"json", "with --check: also write the state on standard output as one\n"
                 "JSON object"},
        {"quiet", "write nothing on standard error; the exit status still tells"},
        {"help", "show this help and change nothing"},
        {"version", "show the package's name and version and change nothing"},
        {"supports", "change nothing; exit 0 when this program knows --OPTION,\n"
                     "1 when it does not"},
    },
    nullptr,
    {
        {kComplete, "the item is there (added now or already there)"},
        {kIncomplete, "the item is not there (the reason on standard error)"},
        {kUsage, "usage error, nothing changed"},
        {kDisabled, "--check only: the item is there but disabled (Hidden=true)"},
    },
};

namespace {

// Help is indented by this much, an option's text by kTextColumn.
constexpr std::size_t kIndent = 2;
// Wide enough for "  -n, --dry-run", which is 15 characters, plus a gap of two. Longer spellings
// push their first line of text further right.
constexpr std::size_t kTextColumn = 17;

// The option as --help names it: "-y, --yes", "    --json", "--supports OPTION".
std::string spelling(const Option& option) {
    // The four blanks are as wide as "-y, ", so the long names line up whether or not there is a
    // short one. Starting from a std::string matters: adding a char to a plain literal would move
    // a pointer instead of joining text.
    std::string text =
        option.shortName != '\0' ? std::string("-") + option.shortName + ", " : std::string("    ");
    text += std::string("--") + option.longName;
    if (option.argument != nullptr) {
        text += std::string(" ") + option.argument;
    }
    return text;
}

// `text` with every line after its first indented to `column`.
std::string indentedAfterFirstLine(const std::string& text, std::size_t column) {
    // With column 2, "a\nb" becomes "a\n  b". Blanks follow each line break, so a text ending in
    // one would leave a line of blanks; the callers add the final break themselves.
    std::string result;
    for (const char c : text) {
        result += c;
        if (c == '\n') {
            result.append(column, ' ');
        }
    }
    return result;
}

const char* helpOf(const Face& face, const Option& option) {
    for (const auto& [name, help] : face.optionHelp) {
        // One side is made a std::string so that the characters are compared, not the addresses of
        // two literals.
        if (std::string(name) == option.longName) {
            return help;
        }
    }
    // Must not be null, since optionLine builds a std::string from the result. An option without
    // an entry still gets its line, with its spelling.
    return "";
}

std::string optionLine(const Face& face, const Option& option) {
    std::string line(kIndent, ' ');
    line += spelling(option);
    // Pads to the text column, but by no less than two blanks. "  -q, --quiet" is 13 long and gets
    // 4; "      --system-only" is 19 long, so it gets 2 and its text starts at column 21, while
    // its further lines start at 17. The test comes before the subtraction because the sizes are
    // unsigned and would wrap below zero.
    line.append(line.size() + 2 <= kTextColumn ? kTextColumn - line.size() : 2, ' ');
    return line + indentedAfterFirstLine(helpOf(face, option), kTextColumn) + "\n";
}

std::string statusLine(int status, const char* meaning) {
    // Further lines of the meaning are indented by the width of this prefix, which is 5 for a
    // status of one digit: two blanks, the digit, two blanks.
    const std::string number = std::string(kIndent, ' ') + std::to_string(status) + "  ";
    return number + indentedAfterFirstLine(meaning, number.size()) + "\n";
}

} // namespace

std::vector<const Option*> optionsOf(const Face& face) {
    std::vector<const Option*> options;
    for (const auto& option : kOptions) {
        // The same condition as in optionNamed, so that help and --supports agree with what parse
        // accepts. Change both together.
        if (option.flag == 0 || (face.known & option.flag) != 0) {
            // Points into kOptions itself, not at a copy, so the result stays usable after the
            // call.
            options.push_back(&option);
        }
    }
    return options;
}

std::string usageText(const Face& face) {
    // The width of this start sets the indent of further synopsis lines: "usage: Uninstall " is 17
    // characters, so the second line begins at column 17, under the first bracket.
    const std::string start = std::string("usage: ") + face.program + " ";
    return start + indentedAfterFirstLine(face.synopsis, start.size()) + "\n";
}

std::string helpText(const Face& face) {
    // usageText already ends its line, so the extra break makes a blank one. The about text is
    // added without a null check and must be set, unlike the note.
    std::string text = usageText(face) + "\n" + face.about + "\n\n";
    for (const Option* option : optionsOf(face)) {
        text += optionLine(face, *option);
    }
    if (face.note != nullptr) {
        text += std::string("\n") + face.note + "\n";
    }
    text += "\nExit status:\n";
    // Statuses appear in the order of the face's table; nothing sorts them or removes duplicates.
    for (const auto& [status, meaning] : face.statuses) {
        text += statusLine(status, meaning);
    }
    return text;
}

} // namespace CommandLine
