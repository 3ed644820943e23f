/*
 * Turns a list of words into one tab-separated request line and back, refusing empty words,
 * control characters and too many words in both directions, so that no word can hold a separator
 * or line end.
 */
#include "HelperProtocol.h"

#include "LineChannel.h"

#include <algorithm>

namespace HelperProtocol {
namespace {

constexpr char kSeparator = '\t';

bool isControl(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
}

bool isPlainWord(std::string_view word) {
    return !word.empty() && std::none_of(word.begin(), word.end(), isControl);
}

} // namespace

std::optional<std::string> encode(const std::vector<std::string>& words) {
    std::string line;
    for (const auto& word : words) {
        if (!isPlainWord(word)) {
            return std::nullopt;
        }
        // An empty line means this is the first word, since empty words were refused above.
        line += (line.empty() ? "" : std::string(1, kSeparator)) + word;
    }
    if (words.empty() || words.size() > kMaxWords || line.size() > LineChannel::kMaxLine) {
        return std::nullopt;
    }
    return line + '\n';
}

// The returned views point into the caller's text, which must outlive them. An empty line gives
// one empty word and is refused.
std::optional<std::vector<std::string_view>> decode(std::string_view line) {
    std::vector<std::string_view> words;
    for (;;) {
        const auto separator = line.find(kSeparator);
        const auto word = line.substr(0, separator);
        if (!isPlainWord(word) || words.size() == kMaxWords) {
            return std::nullopt;
        }
        words.push_back(word);
        if (separator == std::string_view::npos) {
            return words;
        }
        line.remove_prefix(separator + 1);
    }
}

} // namespace HelperProtocol
