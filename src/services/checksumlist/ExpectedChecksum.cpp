/*
 * Turns pasted text into an algorithm and digest, or a reason for refusal, and compares digests as
 * text.
 */
#include "checksumlist/ExpectedChecksum.h"

#include <algorithm>

#include "checksumlist/ChecksumListParsing.h"

namespace orlinde::ChecksumListService {

std::variant<ExpectedChecksum, ExpectedChecksumProblem> parseExpectedChecksum(
    std::string_view text, std::optional<HashAlgorithm> algorithmOverride) {
    // A failed extraction below gives no reason, so ambiguity has to be told apart here.
    if (!algorithmOverride && isAmbiguousSingleChecksum(text)) {
        return ExpectedChecksumProblem::ambiguous;
    }
    const auto extracted = extractSingleChecksum(text, algorithmOverride);
    if (!extracted) {
        return ExpectedChecksumProblem::invalid;
    }
    return ExpectedChecksum{extracted->algorithm, extracted->hash};
}

bool digestsMatch(std::string_view actual, std::string_view expected) noexcept {
    const auto lower = [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    // Passing both ends makes lengths count: "ab" does not match "abcd", while "AB" matches "ab";
    // two empty texts are equal.
    return std::equal(actual.begin(), actual.end(), expected.begin(), expected.end(),
                      [&](char a, char b) { return lower(a) == lower(b); });
}

}  // namespace orlinde::ChecksumListService
