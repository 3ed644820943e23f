#include "CatalogueLanguages.h"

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

} // namespace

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
