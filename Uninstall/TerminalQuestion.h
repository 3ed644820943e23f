#pragma once

#include <string>

// Asks `question` on the terminal: writes it to standard error with the
// answer words of `textLanguage` (the language the question is in), reads one
// line from standard input, and is true only when the language's yes
// expression (the C library's rpmatch) matches it; an empty line, the end of
// input or anything else is no. The words are those of the user's messages
// locale when it is of that language, else English "y" and "n".
bool confirmOnTerminal(const std::string& question, const std::string& textLanguage);
