#pragma once

#include <functional>
#include <string>
#include <vector>

// The languages the user asks programs' texts in, best first, read as gettext
// programs read them. The messages locale is the first set of LC_ALL,
// LC_MESSAGES and LANG (from `environment`); when it is none, "C" or "POSIX",
// or not `available` on this machine, the list is empty (the programs' own
// English). Otherwise it holds the entries of LANGUAGE, a colon-separated
// list, when that has any, else the locale itself. Names lose their codeset:
// "de_DE.UTF-8" gives "de_DE".
std::vector<std::string>
requestedLanguages(const std::function<const char*(const char*)>& environment,
                   const std::function<bool(const std::string&)>& available);

// The catalogue languages to try for a user-interface language, given by its
// canonical name ("zh_HK", "pt_PT", "es_MX"): the language itself first, then
// the nearest catalogue of the same language. The toolkit itself also tries
// the language without its country ("es" for "es_MX") at each step.
std::vector<std::string> catalogueLanguages(const std::string& language);

// The language of a locale or catalogue name without its country, codeset
// and modifier: "de" for "de_DE.UTF-8"; empty for "C" and "POSIX".
std::string languageOf(const std::string& name);
