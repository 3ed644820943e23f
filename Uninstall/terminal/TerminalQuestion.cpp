#include "Uninstall/terminal/TerminalQuestion.h"

#include <wx/intl.h>
#include <wx/string.h>
#include <wx/translation.h>

#include <locale.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <vector>

namespace {

// Enough for a mistyped answer or two; a terminal fed by a program that
// answers in no known way is not asked forever.
constexpr int kQuestions = 3;

enum class Meaning { Yes, No, Unknown };

// The words of one answer in the question's language, lower case.
struct Answers {
    std::vector<std::string> yes, no;
};

std::string lowerAscii(std::string text) {
    for (auto& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

std::string trimmed(const std::string& text) {
    const char* const space = " \t\r";
    const auto first = text.find_first_not_of(space);
    return first == std::string::npos
               ? std::string()
               : text.substr(first, text.find_last_not_of(space) - first + 1);
}

// A catalogue's list of words, separated by '/'; `fallback` when it has none.
std::vector<std::string> words(const wxString& list, const char* fallback) {
    std::vector<std::string> found;
    std::istringstream in(list.utf8_string());
    for (std::string word; std::getline(in, word, '/');) {
        if (!trimmed(word).empty()) {
            found.push_back(lowerAscii(trimmed(word)));
        }
    }
    return found.empty() ? std::vector<std::string>{fallback} : found;
}

Answers answersOfTheCatalogue() {
    return {words(wxGetTranslation(L"是"), "y"), words(wxGetTranslation(L"否"), "n")};
}

bool among(const std::vector<std::string>& words, const std::string& answer) {
    return std::find(words.begin(), words.end(), answer) != words.end();
}

// The question's own language first, so that its words win over a locale of
// another language that reads them otherwise.
Meaning meaningOf(const std::string& typed, const Answers& answers) {
    const std::string answer = lowerAscii(trimmed(typed));
    if (answer.empty() || among(answers.no, answer)) {
        return Meaning::No;
    }
    if (among(answers.yes, answer)) {
        return Meaning::Yes;
    }
    switch (::rpmatch(answer.c_str())) {
    case 1:
        return Meaning::Yes;
    case 0:
        return Meaning::No;
    default:
        break;
    }
    if (among({"y", "yes"}, answer)) {
        return Meaning::Yes;
    }
    return among({"n", "no"}, answer) ? Meaning::No : Meaning::Unknown;
}

void ask(const std::string& question, const Answers& answers) {
    std::fprintf(stderr, "%s [%s/%s] ", question.c_str(), answers.yes.front().c_str(),
                 answers.no.front().c_str());
    std::fflush(stderr);
}

void sayWhatIsTaken(const Answers& answers) {
    const wxString said = wxString::Format(wxGetTranslation(L"请回答“%s”或“%s”。"),
                                           wxString::FromUTF8(answers.yes.front()),
                                           wxString::FromUTF8(answers.no.front()));
    std::fprintf(stderr, "%s\n", said.utf8_string().c_str());
}

} // namespace

bool confirmOnTerminal(const std::string& question) {
    ::setlocale(LC_CTYPE, ""); // for words beyond ASCII ("是")
    // The user's own expressions for yes and no, whatever the question's language.
    ::setlocale(LC_MESSAGES, "");
    const Answers answers = answersOfTheCatalogue();
    for (int asked = 0; asked < kQuestions; ++asked) {
        if (asked > 0) {
            sayWhatIsTaken(answers);
        }
        ask(question, answers);
        std::string answer;
        if (!std::getline(std::cin, answer)) {
            std::fputc('\n', stderr);
            return false;
        }
        const Meaning meaning = meaningOf(answer, answers);
        if (meaning != Meaning::Unknown) {
            return meaning == Meaning::Yes;
        }
    }
    return false;
}
