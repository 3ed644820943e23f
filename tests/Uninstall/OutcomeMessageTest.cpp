// The outcome as the user reads it, in the English catalogue as built: each
// kind of thing left with why and what to do, things of one kind that come
// one per process on one line, while the JSON object keeps one entry each.

#include "Uninstall/texts/OutcomeMessage.h"
#include "Uninstall/run/OutcomeReport.h"
#include "driver/DriverPaths.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/translation.h>

#include <string>
#include <vector>

namespace {

// Feeds hand-filled UninstallOutcome values to describeOutcome and compares the result with the
// exact English text, so no uninstall takes place. One test also captures what writeOutcomeJson
// prints, and the last uses outcomeItems to count and name what the text must show. The fixture
// puts an application object and the en_US catalogue into wxWidgets' global state before each test
// and takes them out afterwards. The parameterised reason cases inherit that set-up.
class OutcomeMessageTest : public ::testing::Test {
protected:
    void SetUp() override {
        wxAppConsole::SetInstance(&m_App);
        // Set takes ownership of the object. It must come before the language and catalogue calls,
        // which act on whatever Get returns.
        wxTranslations::Set(new wxTranslations);
        wxFileTranslationsLoader::AddCatalogLookupPathPrefix(TEST_CATALOG_ROOT);
        wxTranslations::Get()->SetLanguage("en_US");
        // Without the catalogue the texts would come out untranslated, so the test stops here
        // rather than fail on each comparison.
        ASSERT_TRUE(wxTranslations::Get()->AddCatalog(DriverPaths::kCatalogName));
    }
    void TearDown() override {
        // Deletes the translations made in SetUp. The application pointer is cleared next, because
        // m_App dies with the fixture.
        wxTranslations::Set(nullptr);
        wxAppConsole::SetInstance(nullptr);
    }

    static std::string text(const UninstallOutcome& outcome) {
        return describeOutcome(outcome).text.utf8_string();
    }

private:
    wxAppConsole m_App;
};

// Ends without a newline: each item in the expected texts brings its own before the bullet.
const std::string kHeader =
    "Zorvane Vyx Drivers V7.0 could not be uninstalled completely. Still present:";
// The two leading spaces are the indent of a reason line; the NoRights case skips them with + 2.
const std::string kNoRights =
    "  No administrator rights: give them when asked, or run Uninstall as an administrator.";

TEST_F(OutcomeMessageTest, ACompleteRunIsANoticeWithoutReasons) {
    const auto message = describeOutcome(UninstallOutcome{});
    EXPECT_EQ(message.text.utf8_string(), "Zorvane Vyx Drivers V7.0 has been uninstalled.");
    EXPECT_EQ(message.caption.utf8_string(), "Notice");
    EXPECT_FALSE(message.somethingLeft);
}

TEST_F(OutcomeMessageTest, ManyProcessesOfOneKindShareOneLineAndTheJsonKeepsEach) {
    UninstallOutcome outcome;
    outcome.withoutRights = true;
    // Thirteen consecutive ids, 9673 to 9685, which must all appear on the one line. The missing
    // rights explain only these; the running drivers keep their own reason.
    for (int pid = 9673; pid < 9673 + 13; ++pid) {
        outcome.uncheckedDrivers.push_back(pid);
    }
    outcome.runningDrivers = {41, 42};

    const auto message = describeOutcome(outcome);
    EXPECT_EQ(message.caption.utf8_string(), "Uninstall incomplete");
    EXPECT_TRUE(message.somethingLeft);
    EXPECT_EQ(message.text.utf8_string(),
              kHeader +
                  "\n\u2022 Running drivers (2): processes 41, 42\n"
                  "  Did not quit when asked: end the process or restart the computer, then "
                  "uninstall again.\n"
                  "\u2022 Processes that may be drivers (13, whose programs could not be checked): "
                  "9673, 9674, 9675, 9676, 9677, 9678, 9679, 9680, 9681, 9682, 9683, 9684, 9685\n" +
                  kNoRights);

    ::testing::internal::CaptureStdout();
    writeOutcomeJson(outcome);
    const std::string json = ::testing::internal::GetCapturedStdout();
    std::size_t entries = 0;
    // The quotes are part of the search, so only the whole JSON string counts, not a longer word
    // that contains it.
    for (auto at = json.find("\"possible-driver\""); at != std::string::npos;
         at = json.find("\"possible-driver\"", at + 1)) {
        ++entries;
    }
    EXPECT_EQ(entries, 13u) << json;
}

// What kept a thing decides why it is said to be left; where nothing did,
// its kind's own words say it.
struct ReasonCase {
    // Also becomes the test's name, so it must be unique and made of letters and digits.
    const char* name;
    Hindrance folderHindrance;
    bool withoutRights;
    // The reason without its indent, which the test adds.
    const char* folderReason;
};

void PrintTo(const ReasonCase& row, std::ostream* out) {
    *out << row.name;
}

// Takes WithParamInterface rather than TestWithParam, since the base fixture already derives from
// ::testing::Test.
class OutcomeReasonTest : public OutcomeMessageTest,
                          public ::testing::WithParamInterface<ReasonCase> {};

TEST_P(OutcomeReasonTest, TheInstallFolderIsLeftForItsOwnReason) {
    UninstallOutcome outcome;
    outcome.installFolderLeft = true;
    outcome.installFolderHindrance = GetParam().folderHindrance;
    outcome.withoutRights = GetParam().withoutRights;
    EXPECT_EQ(text(outcome), kHeader + "\n\u2022 Install folder " + DriverPaths::kInstallFolder +
                                 "\n  " + GetParam().folderReason);
}

// The rows hold bare pointers, so the NoRights text relies on kNoRights living as long as the
// program.
INSTANTIATE_TEST_SUITE_P(
    Cases, OutcomeReasonTest,
    ::testing::Values(
        ReasonCase{"MountInside", Hindrance::MountInside, false,
                   "Something is mounted inside it: unmount it, then uninstall again."},
        ReasonCase{"NoRights", Hindrance::NoRights, true, kNoRights.c_str() + 2},
        ReasonCase{"Untrusted", Hindrance::UntrustedFolder, false,
                   "Others could change it, so a run as administrator leaves it alone: make it "
                   "the administrator's alone, then uninstall again."},
        ReasonCase{"RemovalFailed", Hindrance::None, false,
                   "Could not be deleted: the system journal says why; uninstall again as an "
                   "administrator."}),
    [](const auto& info) { return std::string(info.param.name); });

// Every kind that a run may leave has words of its own and a reason, in
// the JSON's order: none shows by its bare kind.
TEST_F(OutcomeMessageTest, EveryKindLeftIsNamedWithAReason) {
    UninstallOutcome outcome;
    outcome.runningDrivers = {7};
    outcome.uncheckedDrivers = {8};
    outcome.hiddenDriversPossible = true;
    outcome.installFolderLeft = true;
    outcome.globalLoginItemsLeft = true;
    outcome.userLoginItemLeft = true;
    outcome.preferencesFileLeft = true;
    outcome.driversUnknown = true;
    for (const auto& file : DriverPaths::kFilesOutsideTheFolder) {
        outcome.filesLeftOutside.emplace_back(file.path);
    }
    const std::string said = text(outcome);
    std::vector<std::string> lines;
    // Splits at newlines, with the last piece ending at the text's size: "a\nb" gives "a" and "b".
    // A trailing newline would add an empty line and break the count below.
    for (std::size_t start = 0, end; start <= said.size(); start = end + 1) {
        end = std::min(said.find('\n', start), said.size());
        lines.push_back(said.substr(start, end - start));
    }
    const auto items = outcomeItems(outcome);
    // One header, then two lines for each item: three items make seven lines. It must hold before
    // the loop indexes into them.
    ASSERT_EQ(lines.size(), 1 + 2 * items.size()) << said;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const std::string& what = lines[1 + 2 * i];
        const std::string& why = lines[2 + 2 * i];
        EXPECT_EQ(what.rfind("\u2022 ", 0), 0u) << what;
        // A kind that has no wording would show as the bullet and its bare name.
        EXPECT_NE(what, "\u2022 " + std::string(items[i].kind)) << what;
        EXPECT_EQ(why.rfind("  ", 0), 0u) << why;
        // More than the two spaces of indent, so the reason isn't empty.
        EXPECT_GT(why.size(), 2u) << what;
    }
}

} // namespace
