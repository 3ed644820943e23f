// The bounded line channel between a program and its login-item helper, and
// the request lines sent over it.

#include "privilege/protocol/LineChannel.h"
#include "posix/Files.h"
#include "privilege/protocol/HelperProtocol.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>

namespace {

using Status = LineChannel::Reader::Status;

struct ReadCase {
    const char* what;
    std::string input;
    // The text is empty for every status but Line, because the test records none for the others.
    std::vector<std::pair<Status, std::string>> expected; // up to the first End or Truncated
};

void PrintTo(const ReadCase& readCase, std::ostream* out) {
    *out << readCase.what;
}

class LineReaderTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(LineReaderTest, ReadsBoundedLines) {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    const auto& input = GetParam().input;
    ASSERT_EQ(std::fwrite(input.data(), 1, input.size(), file), input.size());
    // The reader works on the descriptor, beneath stdio, so the bytes must leave the stream's
    // buffer and the file offset must return to 0 before it starts.
    std::fflush(file);
    std::rewind(file);
    LineChannel::Reader reader(::fileno(file));

    std::vector<std::pair<Status, std::string>> got;
    // TooLong does not stop the loop: the reader is expected to skip the rest of that line and
    // deliver the next one.
    for (Status status = Status::Line; status != Status::End && status != Status::Truncated;) {
        std::string_view line;
        status = reader.next(&line);
        // The view owns no bytes, so the line is copied before next() is called again.
        got.emplace_back(status, status == Status::Line ? std::string(line) : std::string());
    }
    // This also closes the descriptor that the reader was given, so the reader must not be used
    // afterwards.
    std::fclose(file);
    EXPECT_EQ(got, GetParam().expected);
}

// The limit leaves out the newline: this many bytes plus "\n" is still a Line, and one byte more
// is TooLong.
const std::string kLongest(LineChannel::kMaxLine, 'x');

// A missing final newline outweighs length: a megabyte cut off by the end of input is Truncated,
// not TooLong. An empty input is a plain End.
INSTANTIATE_TEST_SUITE_P(
    Table, LineReaderTest,
    ::testing::Values(
        ReadCase{"Empty", "", {{Status::End, ""}}},
        ReadCase{
            "TwoLines", "a b\n\n", {{Status::Line, "a b"}, {Status::Line, ""}, {Status::End, ""}}},
        ReadCase{"CutOff", "a\nbc", {{Status::Line, "a"}, {Status::Truncated, ""}}},
        ReadCase{"Longest",
                 kLongest + "\nz\n",
                 {{Status::Line, kLongest}, {Status::Line, "z"}, {Status::End, ""}}},
        ReadCase{"OneByteTooLong",
                 kLongest + "y\nz\n",
                 {{Status::TooLong, ""}, {Status::Line, "z"}, {Status::End, ""}}},
        ReadCase{
            "FarTooLong",
            "a\n" + std::string(1 << 20, 'y') + "\nz\n",
            {{Status::Line, "a"}, {Status::TooLong, ""}, {Status::Line, "z"}, {Status::End, ""}}},
        ReadCase{"FarTooLongAndCutOff", std::string(1 << 20, 'y'), {{Status::Truncated, ""}}}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return info.param.what; });

TEST(LineChannelTest, WritingToAClosedSocketFailsWithoutKillingTheProcess) {
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    ::close(fds[1]);
    // With the peer closed, a write raises SIGPIPE, which by default ends the process; suppressed,
    // the failure comes back as false.
    EXPECT_FALSE(posix::writeAll(fds[0], "remove\tx.desktop\n", posix::Sigpipe::Suppressed));
    ::close(fds[0]);
}

TEST(HelperProtocolTest, EncodesOnlyPlainWordsWithinTheBounds) {
    // A tab separates words and a newline ends the request, so a word holding either would be
    // split on arrival; encode refuses it, as it does an empty word or an empty list.
    EXPECT_EQ(HelperProtocol::encode({"remove", "a b.desktop"}), "remove\ta b.desktop\n");
    EXPECT_EQ(HelperProtocol::encode({}), std::nullopt);
    EXPECT_EQ(HelperProtocol::encode({"remove", ""}), std::nullopt);
    EXPECT_EQ(HelperProtocol::encode({"remove", "a\tb"}), std::nullopt);
    EXPECT_EQ(HelperProtocol::encode({"remove", "a\nb"}), std::nullopt);
    EXPECT_EQ(HelperProtocol::encode(std::vector<std::string>(HelperProtocol::kMaxWords + 1, "w")),
              std::nullopt);
    // The second word alone would just fill a line; "insert" and its tab add 7 bytes and push it
    // over.
    EXPECT_EQ(HelperProtocol::encode({"insert", std::string(LineChannel::kMaxLine, 'p')}),
              std::nullopt);
}

// The helper's list of drivers still running: what one line holds, read back
// as it was written, and anything else refused.
TEST(HelperProtocolTest, ProcessIdsFitInOneReplyLine) {
    // Each id takes nine digits and a separating blank, so all 2000 would need 19,999 bytes; the
    // list is cut to what fits.
    const std::vector<int> many(2000, 123456789);
    const std::string text = HelperProtocol::encodeProcessIds(many);
    EXPECT_LE(text.size() + std::string("ok \n").size(), LineChannel::kMaxLine);
    const auto read = HelperProtocol::decodeProcessIds(text);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, std::vector<int>(read->size(), 123456789));
    // The reply's "ok " and newline take 4 bytes, and n ids take 10n - 1, hence the + 1. With a
    // limit of 4096, 4093 / 10 gives 409 ids in 4089 bytes; one more would make 4103 with the
    // frame.
    EXPECT_EQ(read->size(), (LineChannel::kMaxLine - 4 + 1) / 10);

    // Empty text is a valid list of no ids, unlike the refusals below, which give nullopt.
    EXPECT_EQ(HelperProtocol::decodeProcessIds(""), std::vector<int>{});
    EXPECT_EQ(HelperProtocol::decodeProcessIds("12 7"), (std::vector<int>{12, 7}));
    // Only single blanks may separate ids, and signs, leading zeros and stray characters are
    // refused. 1234567890 would fit an int, but its ten digits are one more than the ids accepted
    // above.
    for (const char* bad : {"12  7", "-1", "012", "1x", "1234567890", "12\t7"}) {
        EXPECT_EQ(HelperProtocol::decodeProcessIds(bad), std::nullopt) << bad;
    }
}

} // namespace
