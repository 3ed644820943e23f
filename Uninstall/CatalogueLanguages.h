#pragma once

#include <string>
#include <vector>

// The catalogue languages to try for a user-interface language, given by its
// canonical name ("zh_HK", "pt_PT", "es_MX"): the language itself first, then
// the nearest catalogue of the same language. The toolkit itself also tries
// the language without its country ("es" for "es_MX") at each step.
std::vector<std::string> catalogueLanguages(const std::string& language);
