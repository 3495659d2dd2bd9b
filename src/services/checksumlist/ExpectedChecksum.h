#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "HashAlgorithm.h"

// A checksum pasted to verify one file: a bare digest or a whole checksum line. The Verify mode
// and `orlinde-cli verify` read it with these same rules.
namespace orlinde::ChecksumListService {

struct ExpectedChecksum {
    HashAlgorithm algorithm;
    std::string hash;  // lowercase hexadecimal
};

enum class ExpectedChecksumProblem {
    invalid,    // no usable checksum in the text
    ambiguous,  // a 64-digit digest fits SHA-256 and BLAKE3, and no algorithm was chosen
};

// The ambiguity is judged first, and only without an override; then the text is parsed.
std::variant<ExpectedChecksum, ExpectedChecksumProblem> parseExpectedChecksum(
    std::string_view text, std::optional<HashAlgorithm> algorithmOverride);

// Digests compare ignoring letter case.
bool digestsMatch(std::string_view actual, std::string_view expected) noexcept;

}  // namespace orlinde::ChecksumListService
