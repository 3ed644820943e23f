#pragma once

#include <string>

// Loads the program's message catalogue in the user's language, for the
// dialog and the terminal alike: the first language the user asks for (see
// requestedLanguages) that has a catalogue, or the nearest one of the same
// language, else English (U.S.). Uses the toolkit's translation classes,
// which need no display; the catalogues are found below LANG in the working
// directory (see enterInstallFolder). Returns the catalogue's language ("de",
// "zh_TW"), or empty when none could be loaded and the texts stay in their
// source language.
std::string loadCatalogue();
