// The manual pages say what the programs do: each page's OPTIONS names the
// options that its program knows, short and long, and its EXIT STATUS the
// statuses that the program's help lists, no more and no fewer.

#include "cli/CommandLine.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

// The lines of the page's section `title` ("OPTIONS"), up to the next one.
std::vector<std::string> section(const std::string& page, const std::string& title) {
    std::istringstream lines(page);
    std::vector<std::string> found;
    bool inside = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("# ", 0) == 0) {
            inside = line == "# " + title;
        } else if (inside) {
            found.push_back(line);
        }
    }
    return found;
}

// The options that a page's OPTIONS section describes: "*-y*, *--yes*"
// gives -y and --yes.
std::set<std::string> optionsOnPage(const std::string& page) {
    const std::regex spelled(R"(\*(--?[a-z][a-z-]*)\*)");
    std::set<std::string> options;
    for (const auto& line : section(page, "OPTIONS")) {
        if (line.rfind("*-", 0) != 0) {
            continue; // an option's description, not its names
        }
        for (std::sregex_iterator at(line.begin(), line.end(), spelled), end; at != end; ++at) {
            options.insert((*at)[1]);
        }
    }
    return options;
}

std::set<std::string> statusesOnPage(const std::string& page) {
    const std::regex status(R"(\*([0-9]+)\*)");
    std::set<std::string> statuses;
    for (const auto& line : section(page, "EXIT STATUS")) {
        std::smatch match;
        if (std::regex_match(line, match, status)) {
            statuses.insert(match[1]);
        }
    }
    return statuses;
}

std::set<std::string> spelledOptionsOf(const CommandLine::Face& face) {
    std::set<std::string> options;
    for (const auto* option : CommandLine::optionsOf(face)) {
        options.insert(std::string("--") + option->longName);
        if (option->shortName != '\0') {
            options.insert(std::string("-") + option->shortName);
        }
    }
    return options;
}

std::set<std::string> statusesOf(const CommandLine::Face& face) {
    std::set<std::string> statuses;
    for (const auto& [status, meaning] : face.statuses) {
        statuses.insert(std::to_string(status));
    }
    return statuses;
}

struct PageCase {
    const char* page;
    const CommandLine::Face* face;
};

void PrintTo(const PageCase& row, std::ostream* out) {
    *out << row.page;
}

class ManualPageTest : public ::testing::TestWithParam<PageCase> {};

TEST_P(ManualPageTest, NamesEveryOptionAndStatusOfItsProgram) {
    const auto page = testsupport::readFile(std::string(TEST_MANUAL_PAGES) + "/" + GetParam().page);
    ASSERT_FALSE(page.empty());
    EXPECT_EQ(optionsOnPage(page), spelledOptionsOf(*GetParam().face));
    EXPECT_EQ(statusesOnPage(page), statusesOf(*GetParam().face));
}

// Every option that the help names is one the program knows, the synopsis's
// included.
TEST_P(ManualPageTest, TheHelpNamesOnlyOptionsOfItsProgram) {
    const std::string help = CommandLine::helpText(*GetParam().face);
    const std::regex named(R"((^|[ \[|(])(--?[a-z][a-z-]*))");
    const auto known = spelledOptionsOf(*GetParam().face);
    for (std::sregex_iterator at(help.begin(), help.end(), named), end; at != end; ++at) {
        EXPECT_TRUE(known.count((*at)[2]) == 1) << (*at)[2];
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pages, ManualPageTest,
    ::testing::Values(PageCase{"zorvane-vyx-drivers-uninstall.8.scd", &CommandLine::kUninstallFace},
                      PageCase{"zorvane-vyx-drivers-install.8.scd", &CommandLine::kInstallFace}),
    [](const auto& info) { return std::string(info.param.face->program); });

} // namespace
