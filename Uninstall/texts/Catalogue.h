#pragma once

#include <string>

// Loads the program's message catalogue for `language`, a canonical name
// ("de_CH", "zh_HK"): its own, else the nearest one of the same language (see
// catalogueLanguages). Uses the toolkit's translation classes, which need no
// display; the catalogues are found below LANG in the working directory (see
// enterInstallFolder); where that folder was not entered, none is read and
// English comes from the program itself (see BuiltInCatalogue.h). True when
// one was loaded: the texts then follow it.
bool SetLanguage(const std::string& language);

// Loads the program's message catalogue in the user's language, for the
// dialog and the terminal alike: the first language the user asks for (see
// requestedLanguages) that has a catalogue, or the nearest one of the same
// language, else English (U.S.), each through SetLanguage. When none can be
// loaded the texts stay in their source language.
void loadCatalogue();
