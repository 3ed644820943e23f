#pragma once

#include <string>

// Asks `question` (in the language of the loaded catalogue) on the terminal:
// writes it to standard error with that language's first yes and no words,
// and reads answers from standard input. Yes and no are the catalogue's words
// for them, else what the user's messages locale takes for them (the C
// library's rpmatch), else English "y"/"yes" and "n"/"no". An empty line or
// the end of input is no; an answer it does not know is met with the words
// it takes and the question again, three questions in all, after which it
// counts as no. True for yes.
bool confirmOnTerminal(const std::string& question);
