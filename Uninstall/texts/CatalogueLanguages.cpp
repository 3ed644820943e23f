#include "Uninstall/texts/CatalogueLanguages.h"

#include <algorithm>

namespace {

// Languages whose own catalogue and country-less catalogue do not ship, and the
// shipped catalogue nearest to them: Traditional Chinese for Hong Kong and
// Macao, Simplified Chinese for every other Chinese, and the one Portuguese.
struct Neighbour {
    const char* language; // a canonical name or its beginning up to a '_'
    const char* catalogue;
};
constexpr Neighbour kNeighbours[] = {
    {"zh_HK", "zh_TW"}, {"zh_MO", "zh_TW"}, {"zh_Hant", "zh_TW"}, {"zh", "zh_CN"}, {"pt", "pt_BR"},
};

bool startsWithPart(const std::string& language, const std::string& part) {
    return language.compare(0, part.size(), part) == 0 &&
           (language.size() == part.size() || language[part.size()] == '_' ||
            language[part.size()] == '@');
}

// The C library's own locale, in any codeset ("C.UTF-8" too): no language.
bool isDefaultLocale(const std::string& name) {
    const std::string base = name.substr(0, name.find('.'));
    return base.empty() || base == "C" || base == "POSIX";
}

std::string withoutCodeset(const std::string& name) {
    const auto dot = name.find('.');
    if (dot == std::string::npos) {
        return name;
    }
    const auto modifier = name.find('@', dot);
    return name.substr(0, dot) + (modifier == std::string::npos ? "" : name.substr(modifier));
}

std::vector<std::string> splitList(const std::string& list) {
    std::vector<std::string> entries;
    std::size_t start = 0;
    for (std::size_t end; start <= list.size(); start = end + 1) {
        end = std::min(list.find(':', start), list.size());
        const std::string entry = withoutCodeset(list.substr(start, end - start));
        if (!isDefaultLocale(entry)) {
            entries.push_back(entry);
        }
    }
    return entries;
}

} // namespace

std::vector<std::string>
requestedLanguages(const std::function<const char*(const char*)>& environment,
                   const std::function<bool(const std::string&)>& available) {
    std::string locale;
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = environment(variable);
        if (value != nullptr && *value != '\0') {
            locale = value;
            break;
        }
    }
    if (isDefaultLocale(locale) || !available(locale)) {
        return {};
    }
    const char* list = environment("LANGUAGE");
    auto languages = splitList(list != nullptr ? list : "");
    if (languages.empty()) {
        languages.push_back(withoutCodeset(locale));
    }
    return languages;
}

std::string languageOf(const std::string& name) {
    if (isDefaultLocale(name)) {
        return {};
    }
    return name.substr(0, name.find_first_of("_.@"));
}

std::vector<std::string> catalogueLanguages(const std::string& language) {
    std::vector<std::string> languages{language};
    for (const auto& neighbour : kNeighbours) {
        if (startsWithPart(language, neighbour.language)) {
            if (language != neighbour.catalogue) {
                languages.push_back(neighbour.catalogue);
            }
            break;
        }
    }
    return languages;
}
