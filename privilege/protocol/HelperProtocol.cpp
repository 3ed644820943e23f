/*
 * Turns request words into one tab-separated line and back, and process ids into space-separated
 * reply text and back. encode and decode put each word through the same test and share the word
 * limit, so what one writes the other reads once the newline is off. Nothing is escaped: one bad
 * word fails the whole request.
 */
#include "privilege/protocol/HelperProtocol.h"

#include "privilege/protocol/LineChannel.h"

#include <algorithm>
#include <string>

namespace HelperProtocol {
namespace {

constexpr char kSeparator = '\t';

bool isControl(char c) {
    const auto byte = static_cast<unsigned char>(c);
    // Without the cast, bytes of UTF-8 text from 0x80 up would be negative where char is signed
    // and count as control characters.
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
        line += (line.empty() ? "" : std::string(1, kSeparator)) + word;
    }
    if (words.empty() || words.size() > kMaxWords || line.size() > LineChannel::kMaxLine) {
        return std::nullopt;
    }
    return line + '\n';
}

std::optional<std::vector<std::string_view>> decode(std::string_view line) {
    std::vector<std::string_view> words;
    for (;;) {
        const auto separator = line.find(kSeparator);
        const auto word = line.substr(0, separator);
        // Empty words are refused too, so an empty line, a doubled tab and a trailing tab all give
        // none.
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

std::string encodeProcessIds(const std::vector<int>& ids) {
    // Room for the reply's "ok " and its newline.
    constexpr std::size_t kRoom = LineChannel::kMaxLine - 4;
    std::string text;
    for (const int id : ids) {
        const std::string word = (text.empty() ? "" : " ") + std::to_string(id);
        if (text.size() + word.size() > kRoom) {
            break;
        }
        text += word;
    }
    return text;
}

std::optional<std::vector<int>> decodeProcessIds(std::string_view text) {
    // Nine digits make at most 999999999, which fits a 32-bit int, so stoi below cannot throw.
    constexpr std::size_t kMaxDigits = 9;
    std::vector<int> ids;
    while (!text.empty()) {
        const auto word = text.substr(0, text.find(' '));
        if (word.empty() || word.size() > kMaxDigits || word[0] == '0' ||
            word.find_first_not_of("0123456789") != std::string_view::npos) {
            return std::nullopt;
        }
        ids.push_back(std::stoi(std::string(word)));
        // The last word has no space after it, so the count is capped at what is left.
        text.remove_prefix(std::min(text.size(), word.size() + 1));
    }
    return ids;
}

} // namespace HelperProtocol
