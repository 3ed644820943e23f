// Reading the programs' arguments, and the languages a user asks texts in,
// in-process.

#include "cli/CommandLine.h"
#include "Uninstall/texts/CatalogueLanguages.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using CommandLine::Request;

// One row of the table: the first two fields go into parse, the rest is what must come back. Rows
// fill the fields by position, so a new one belongs at the end with a default, as systemOnly has,
// or the values of the rows below shift.
struct ParseCase {
    std::vector<std::string> arguments;
    // A mask of kKnows flags. An option whose flag is missing here is refused just as a misspelt
    // one is.
    unsigned known;
    Request request;
    bool yes;
    // The refused word as it was typed, a whole group such as "-hx" included. It is "" when
    // nothing was refused, but also when the refused word is itself empty, so only the request
    // tells those two apart.
    const char* refused;
    bool systemOnly = false;
};

// What each program knows beyond help and the version.
constexpr unsigned kUninstallOptions = CommandLine::kKnowsYes | CommandLine::kKnowsSystemOnly;
// Shares no flag with the mask above, which the rows rely on: -y and --system-only are refused
// with this one, --check with the other.
constexpr unsigned kInstallOptions = CommandLine::kKnowsCheck;

// GoogleTest finds this by the type of its argument, so it has to stay in the namespace of
// ParseCase. The quotes keep an empty argument visible, as ''.
void PrintTo(const ParseCase& row, std::ostream* out) {
    for (const auto& argument : row.arguments) {
        *out << "'" << argument << "' ";
    }
}

class CommandLineParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(CommandLineParseTest, ReadsKnownOptionsAndRefusesTheRest) {
    const auto& row = GetParam();
    const auto parsed = CommandLine::parse(row.arguments, row.known);
    EXPECT_EQ(parsed.request, row.request);
    // Checked on refused rows too: "-y --system" is refused for its second word and still leaves
    // yes true from the first.
    EXPECT_EQ(parsed.yes, row.yes);
    EXPECT_EQ(parsed.refused, row.refused);
    // Rows that leave the field out expect false, so a flag set without being asked for fails
    // here.
    EXPECT_EQ(parsed.systemOnly, row.systemOnly);
}

// The rows fix which request wins: "--version --help" gives Help, while "--help --bogus" is
// refused, so a bad word outweighs a request for help before it. Short options may be grouped,
// "-yh" setting yes and asking for help. Long names must be whole and take two dashes, so "--ye"
// and "-help" are refused, and so is a value on --yes. A lone "--" is accepted; after it "--help"
// is a plain word, and plain words are refused.
INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLineParseTest,
    ::testing::Values(
        ParseCase{{}, kUninstallOptions, Request::Run, false, ""},
        ParseCase{{"--yes"}, kUninstallOptions, Request::Run, true, ""},
        ParseCase{{"-y"}, kUninstallOptions, Request::Run, true, ""},
        ParseCase{{"-y"}, kInstallOptions, Request::Refused, false, "-y"},
        ParseCase{{"--yes"}, kInstallOptions, Request::Refused, false, "--yes"},
        ParseCase{{"--system-only"}, kInstallOptions, Request::Refused, false, "--system-only"},
        ParseCase{
            {"--system-only"}, CommandLine::kKnowsYes, Request::Refused, false, "--system-only"},
        ParseCase{{"--yes", "--system-only"}, kUninstallOptions, Request::Run, true, "", true},
        ParseCase{{"--system-only"}, kUninstallOptions, Request::Run, false, "", true},
        ParseCase{{"-y", "--system"}, kUninstallOptions, Request::Refused, true, "--system"},
        ParseCase{{"-h"}, kInstallOptions, Request::Help, false, ""},
        ParseCase{{"--help"}, kUninstallOptions, Request::Help, false, ""},
        ParseCase{{"--version"}, kUninstallOptions, Request::Version, false, ""},
        ParseCase{{"--version", "--help"}, kUninstallOptions, Request::Help, false, ""},
        ParseCase{{"-yh"}, kUninstallOptions, Request::Help, true, ""},
        ParseCase{{"--help", "--bogus"}, kUninstallOptions, Request::Refused, false, "--bogus"},
        ParseCase{{"-hx"}, kUninstallOptions, Request::Refused, false, "-hx"},
        ParseCase{{"-help"}, kUninstallOptions, Request::Refused, false, "-help"},
        ParseCase{{"-version"}, kUninstallOptions, Request::Refused, false, "-version"},
        ParseCase{{"--ye"}, kUninstallOptions, Request::Refused, false, "--ye"},
        ParseCase{{"--yes=1"}, kUninstallOptions, Request::Refused, false, "--yes=1"},
        ParseCase{{"-"}, kUninstallOptions, Request::Refused, false, "-"},
        ParseCase{{""}, kUninstallOptions, Request::Refused, false, ""},
        ParseCase{{"yes"}, kUninstallOptions, Request::Refused, false, "yes"},
        ParseCase{{"--"}, kUninstallOptions, Request::Run, false, ""},
        ParseCase{{"--check"}, kUninstallOptions, Request::Refused, false, "--check"},
        ParseCase{{"-y", "--", "--help"}, kUninstallOptions, Request::Refused, true, "--help"},
        ParseCase{{"/Applications/Zorvane Vyx Drivers"},
                  kInstallOptions,
                  Request::Refused,
                  false,
                  "/Applications/Zorvane Vyx Drivers"}));

// --dry-run and -n where Uninstall knows them, grouped as short options are;
// refused where the program does not know them.
TEST(CommandLineParseTest, TheDryRunIsKnownOnlyWhereItIsAsked) {
    constexpr unsigned known = kUninstallOptions | CommandLine::kKnowsDryRun;
    // The first element spells out its type because the loop deduces the list's type from it; a
    // bare {"-n"} gives nothing to deduce from. The quiet flag added in the call below is for
    // "-nq".
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--dry-run"}, {"-n"}, {"-nq"}}) {
        const auto parsed = CommandLine::parse(arguments, known | CommandLine::kKnowsQuiet);
        EXPECT_EQ(parsed.request, Request::Run) << arguments.front();
        EXPECT_TRUE(parsed.dryRun) << arguments.front();
        // A dry run does not count as a yes.
        EXPECT_FALSE(parsed.yes) << arguments.front();
    }
    EXPECT_EQ(CommandLine::parse({"--dry-run"}, kUninstallOptions).refused, "--dry-run");
    EXPECT_EQ(CommandLine::parse({"-n"}, kInstallOptions).refused, "-n");
    // Refused even though --dry-run is known here: a shortened name is not completed.
    EXPECT_EQ(CommandLine::parse({"--dry"}, known).refused, "--dry");
}

// --supports asks whether a program knows an option, as a script asks a
// version it does not know; it takes the option's name as its word.
TEST(CommandLineParseTest, SupportsTakesTheNameOfAnOption) {
    struct Case {
        std::vector<std::string> arguments;
        Request request;
        const char* supports;
    };
    // The name comes from the next word or from after the "=". An empty name after "=" is still a
    // question, but --supports as the last word is refused. In "--supports x --help" the x is kept
    // although Help wins. The mask used below has no flag for a dry run, yet asking about it
    // parses: parse only takes the name, and whether it is known is answered later.
    const Case cases[] = {
        {{"--supports", "drivers-only"}, Request::Supports, "drivers-only"},
        {{"--supports=dry-run"}, Request::Supports, "dry-run"},
        {{"--supports="}, Request::Supports, ""},
        {{"--supports"}, Request::Refused, ""},
        {{"--supports", "x", "--help"}, Request::Help, "x"},
        {{"-y", "--supports", "yes"}, Request::Supports, "yes"},
    };
    for (const auto& c : cases) {
        const auto parsed = CommandLine::parse(c.arguments, kUninstallOptions);
        EXPECT_EQ(parsed.request, c.request) << c.arguments.front();
        EXPECT_EQ(parsed.supports, c.supports) << c.arguments.front();
    }
}

// The answer is the program's own table of options.
TEST(CommandLineSupportsTest, AnswersFromTheProgramsOptions) {
    // Parses with a program's face instead of a mask, then passes the same face on for the answer,
    // so both steps go by one table of options. Names are given without their dashes.
    const auto answer = [](const CommandLine::Face& face, const char* option) {
        return CommandLine::answerWithoutRunning(CommandLine::parse({"--supports", option}, face),
                                                 face);
    };
    EXPECT_EQ(answer(CommandLine::kUninstallFace, "drivers-only"), CommandLine::kComplete);
    EXPECT_EQ(answer(CommandLine::kUninstallFace, "help"), CommandLine::kComplete);
    // The same name gets opposite answers from the two faces, so the answer depends on the face
    // and not on one list shared by both.
    EXPECT_EQ(answer(CommandLine::kUninstallFace, "check"), CommandLine::kIncomplete);
    EXPECT_EQ(answer(CommandLine::kInstallFace, "check"), CommandLine::kComplete);
    EXPECT_EQ(answer(CommandLine::kInstallFace, "drivers-only"), CommandLine::kIncomplete);
    EXPECT_EQ(answer(CommandLine::kInstallFace, "-y"), CommandLine::kIncomplete);
}

TEST(CommandLineParseTest, TheCheckIsKnownOnlyWhereItIsAsked) {
    const auto parsed = CommandLine::parse({"--check"}, CommandLine::kKnowsCheck);
    // --check is no request of its own: the program still runs, and the flag tells it how.
    EXPECT_EQ(parsed.request, Request::Run);
    EXPECT_TRUE(parsed.check);
    EXPECT_FALSE(parsed.yes);
    EXPECT_EQ(CommandLine::parse({"-y"}, CommandLine::kKnowsCheck).request, Request::Refused);
}

// --json and --quiet, where a program knows them; each is known on its own.
struct OutputOptionCase {
    std::vector<std::string> arguments;
    // Same kind of mask as in ParseCase; --json and --quiet have separate flags, so a row can
    // allow one without the other.
    unsigned known;
    Request request;
    bool json;
    bool quiet;
    const char* refused;
};

void PrintTo(const OutputOptionCase& row, std::ostream* out) {
    for (const auto& argument : row.arguments) {
        *out << "'" << argument << "' ";
    }
}

// A fixture has one parameter type, so these rows need their own instead of CommandLineParseTest.
class OutputOptionTest : public ::testing::TestWithParam<OutputOptionCase> {};

TEST_P(OutputOptionTest, AreReadWhereKnown) {
    const auto& row = GetParam();
    const auto parsed = CommandLine::parse(row.arguments, row.known);
    EXPECT_EQ(parsed.request, row.request);
    EXPECT_EQ(parsed.json, row.json);
    EXPECT_EQ(parsed.quiet, row.quiet);
    EXPECT_EQ(parsed.refused, row.refused);
}

// Holds the yes flag as well, which the grouped "-yq" row needs.
constexpr unsigned kBoth =
    CommandLine::kKnowsYes | CommandLine::kKnowsJson | CommandLine::kKnowsQuiet;

// "-j" is refused although --json is known, since that option has no short form, and "--JSON"
// because case counts. "-q" with only the json flag shows that neither option brings the other
// along.
INSTANTIATE_TEST_SUITE_P(
    Arguments, OutputOptionTest,
    ::testing::Values(
        OutputOptionCase{{"--json"}, kBoth, Request::Run, true, false, ""},
        OutputOptionCase{{"--quiet"}, kBoth, Request::Run, false, true, ""},
        OutputOptionCase{{"-yq", "--json"}, kBoth, Request::Run, true, true, ""},
        OutputOptionCase{{"--json"}, kUninstallOptions, Request::Refused, false, false, "--json"},
        OutputOptionCase{{"-q"}, CommandLine::kKnowsJson, Request::Refused, false, false, "-q"},
        OutputOptionCase{{"-j"}, kBoth, Request::Refused, false, false, "-j"},
        OutputOptionCase{{"--JSON"}, kBoth, Request::Refused, false, false, "--JSON"},
        OutputOptionCase{{"--json=1"}, kBoth, Request::Refused, false, false, "--json=1"}));

TEST(CommandLineVersionTest, NamesThePackageAndItsVersion) {
    // Compares the whole text, so a new version number has to be entered here too.
    EXPECT_EQ(CommandLine::versionText(), "Zorvane Vyx Drivers 7.0");
}

// The environment of a case; locales named "missing..." are not on the machine.
struct LanguageCase {
    // A name left out is an unset variable; a name with "" is one that is set but empty. The rows
    // use both.
    std::map<std::string, std::string> environment;
    // In order of preference, with the encoding removed; empty when no translation is asked for.
    std::vector<std::string> languages;
};

void PrintTo(const LanguageCase& row, std::ostream* out) {
    for (const auto& [name, value] : row.environment) {
        *out << name << "=" << value << " ";
    }
}

class RequestedLanguagesTest : public ::testing::TestWithParam<LanguageCase> {};

TEST_P(RequestedLanguagesTest, FollowsTheOrderOfGettextPrograms) {
    const auto& environment = GetParam().environment;
    // The variables and the check for installed locales are passed in as functions, so the result
    // does not depend on the machine or the environment of the test run. The second function turns
    // down only names that begin with "missing".
    const auto languages = requestedLanguages(
        [&](const char* name) -> const char* {
            const auto found = environment.find(name);
            // Null for an unset variable, as getenv gives. The pointer leads into the row's own
            // map, which outlives the call.
            return found == environment.end() ? nullptr : found->second.c_str();
        },
        [](const std::string& locale) { return locale.rfind("missing", 0) != 0; });
    EXPECT_EQ(languages, GetParam().languages);
}

using Env = std::map<std::string, std::string>;
using Languages = std::vector<std::string>;

// LC_ALL goes before LC_MESSAGES and that before LANG, an empty value being passed over. The one
// found must be an installed locale other than C or POSIX, or the result is empty whatever
// LANGUAGE says. Then LANGUAGE replaces it: ":sv::fr_FR.UTF-8:" loses its empty parts and the
// encoding and gives sv, fr_FR. With LANGUAGE=C no language is left in the list, so en_US from
// LANG stands. A modifier is kept: sr_RS.UTF-8@latin gives sr_RS@latin.
INSTANTIATE_TEST_SUITE_P(
    Environments, RequestedLanguagesTest,
    ::testing::Values(
        LanguageCase{Env{}, Languages{}},
        LanguageCase{Env{{"LANG", "de_DE.UTF-8"}}, Languages{"de_DE"}},
        LanguageCase{Env{{"LANG", "sr_RS.UTF-8@latin"}}, Languages{"sr_RS@latin"}},
        LanguageCase{Env{{"LANG", "en_US.UTF-8"}, {"LC_MESSAGES", "de_DE.UTF-8"}},
                     Languages{"de_DE"}},
        LanguageCase{Env{{"LC_ALL", "zh_CN.UTF-8"}, {"LC_MESSAGES", "de_DE.UTF-8"}},
                     Languages{"zh_CN"}},
        LanguageCase{Env{{"LC_ALL", ""}, {"LANG", "ja_JP.UTF-8"}}, Languages{"ja_JP"}},
        LanguageCase{Env{{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "de_DE:de"}},
                     Languages{"de_DE", "de"}},
        LanguageCase{Env{{"LANG", "en_US.UTF-8"}, {"LANGUAGE", ":sv::fr_FR.UTF-8:"}},
                     Languages{"sv", "fr_FR"}},
        LanguageCase{Env{{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "C"}}, Languages{"en_US"}},
        // Like gettext, LANGUAGE says nothing while the messages are the C library's own.
        LanguageCase{Env{{"LANGUAGE", "de_DE:de"}}, Languages{}},
        LanguageCase{Env{{"LANG", "C.UTF-8"}, {"LANGUAGE", "de"}}, Languages{}},
        LanguageCase{Env{{"LC_ALL", "POSIX"}, {"LANG", "de_DE.UTF-8"}}, Languages{}},
        LanguageCase{Env{{"LANG", "missing_XX.UTF-8"}, {"LANGUAGE", "de"}}, Languages{}}));

// Cuts at the territory, the encoding or the modifier, whichever comes first, so "sr@latin" gives
// "sr" where requestedLanguages would keep the modifier. C and POSIX name no language and give "",
// with or without an encoding.
TEST(LanguageOfTest, LeavesTheLanguageAlone) {
    EXPECT_EQ(languageOf("de_DE.UTF-8"), "de");
    EXPECT_EQ(languageOf("zh_TW"), "zh");
    EXPECT_EQ(languageOf("sr@latin"), "sr");
    EXPECT_EQ(languageOf("C.UTF-8"), "");
    EXPECT_EQ(languageOf("POSIX"), "");
}

} // namespace
