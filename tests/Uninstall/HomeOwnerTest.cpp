// The per-user steps of a root run for another user's home run in a child
// with that user's identity, which answers what is left; a child that gives
// no answer in time (its user stopped it, say) is ended, and its step counts
// as left. Needs root, as the tests of the built programs do.

#include "Uninstall/run/HomeOwner.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>

namespace {

uid_t nobody() {
    const passwd* entry = ::getpwnam("nobody");
    return entry != nullptr ? entry->pw_uid : 65534;
}

struct ChildCase {
    const char* what;
    bool (*work)();
    std::optional<bool> answer;
};

void PrintTo(const ChildCase& c, std::ostream* out) {
    *out << c.what;
}

class HomeOwnerTest : public ::testing::TestWithParam<ChildCase> {
protected:
    void SetUp() override {
        ASSERT_EQ(::geteuid(), 0u) << "needs root";
        ASSERT_EQ(::chown(home.path().c_str(), nobody(), 0), 0);
        const char* saved = std::getenv("HOME");
        m_savedHome = saved != nullptr ? saved : "";
        ::setenv("HOME", home.path().c_str(), 1);
    }
    void TearDown() override { ::setenv("HOME", m_savedHome.c_str(), 1); }

    testsupport::TempDir home;

private:
    std::string m_savedHome;
};

TEST_P(HomeOwnerTest, TheAnswerIsTheOwnersChilds) {
    EXPECT_EQ(HomeOwner::run(HomeOwner::identityOfHome(), GetParam().work, std::chrono::seconds(3)),
              GetParam().answer);
}

const ChildCase kChildCases[] = {
    {"AnswersAsTheOwner", [] { return ::geteuid() != nobody() || ::setuid(0) == 0; }, false},
    {"AnswersSomethingLeft", [] { return true; }, true},
    {"StoppedByItsUser", [] { return ::raise(SIGSTOP) != 0; }, std::nullopt},
    {"EndsWithoutAnswering", []() -> bool { ::_exit(0); }, std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Children, HomeOwnerTest, ::testing::ValuesIn(kChildCases),
                         [](const auto& info) { return std::string(info.param.what); });

} // namespace
