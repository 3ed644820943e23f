// Entries as journald receives them: each program's entry is sent to a
// journald of the test sandbox's own and read back with journalctl, so a
// value that holds a newline, text in another script and an entry too large
// for one datagram all arrive byte for byte.

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using nlohmann::json;

struct FieldCase {
    const char* what;
    std::string value;
};

void PrintTo(const FieldCase& c, std::ostream* out) {
    *out << c.what;
}

// journalctl shows a value that is not printable text as an array of its bytes.
std::string bytesOf(const json& value) {
    if (value.is_string()) {
        return value.get<std::string>();
    }
    std::string bytes;
    for (const auto& byte : value) {
        bytes += static_cast<char>(byte.get<int>());
    }
    return bytes;
}

class JournalFieldTest : public ::testing::TestWithParam<FieldCase> {};

TEST_P(JournalFieldTest, ArrivesWhole) {
    testsupport::TempDir stage;
    testsupport::writeFile(stage / "value", GetParam().value);
    // --all: journalctl leaves out values over 4 KiB otherwise.
    const auto result = testsupport::runSandboxed(
        stage.path(),
        {"/bin/bash", "-c",
         testsupport::startPrivateJournal() + testsupport::programPath("journal-entry") +
             " 'an entry' REASON " + (stage / "value") + " && journalctl --sync && " +
             "journalctl --all -o json SYSLOG_IDENTIFIER=zorvane-vyx-drivers > " +
             (stage / "journal")});
    ASSERT_EQ(result.status, 0) << result.output;
    const auto entries = testsupport::readJournal(stage / "journal");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(bytesOf(entries[0]["MESSAGE"]), "an entry");
    EXPECT_EQ(entries[0]["PRIORITY"], "6");
    EXPECT_EQ(bytesOf(entries[0]["ZVD_REASON"]), GetParam().value);
}

std::string manyLines() {
    std::string text;
    for (int line = 0; text.size() < 600 * 1024; ++line) {
        text += "dpkg: removing line " + std::to_string(line) + "\n";
    }
    return text;
}

INSTANTIATE_TEST_SUITE_P(
    Values, JournalFieldTest,
    ::testing::Values(FieldCase{"OneLine", "the install folder is not trusted"},
                      FieldCase{"Lines", "first line\nsecond line\n"},
                      FieldCase{"EqualsSignsAndChinese", "a=b 卸载完成"},
                      // Over the socket's datagram limit: sent as a sealed memory file.
                      FieldCase{"LargerThanADatagram", manyLines()}),
    [](const auto& info) { return std::string(info.param.what); });

} // namespace
