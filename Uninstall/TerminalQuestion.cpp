#include "TerminalQuestion.h"

#include "CatalogueLanguages.h"

#include <langinfo.h>
#include <locale.h>
#include <stdlib.h>

#include <cstdio>
#include <iostream>

namespace {

// The answer words follow the question's language: a German question takes
// "ja", and an English one "y" also where the locale is Swedish.
void useAnswerWordsOf(const std::string& textLanguage) {
    ::setlocale(LC_CTYPE, ""); // for words beyond ASCII ("是")
    const char* messages = ::setlocale(LC_MESSAGES, "");
    if (messages == nullptr || languageOf(messages) != languageOf(textLanguage)) {
        ::setlocale(LC_MESSAGES, "C");
    }
}

std::string word(nl_item item, const char* fallback) {
    const char* text = ::nl_langinfo(item);
    return text != nullptr && *text != '\0' ? text : fallback;
}

} // namespace

bool confirmOnTerminal(const std::string& question, const std::string& textLanguage) {
    useAnswerWordsOf(textLanguage);
    std::fprintf(stderr, "%s [%s/%s] ", question.c_str(), word(__YESSTR, "y").c_str(),
                 word(__NOSTR, "n").c_str());
    std::fflush(stderr);
    std::string answer;
    if (!std::getline(std::cin, answer)) {
        std::fputc('\n', stderr);
        return false;
    }
    return ::rpmatch(answer.c_str()) == 1;
}
