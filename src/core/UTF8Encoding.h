#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace orlinde {

// One step of a UTF-8 walk.
struct UTF8Step {
    char32_t codePoint;
    std::size_t length;
    bool wellFormed;
};

// The code point that begins at text[position] (position < text.size()). A byte that begins
// no well-formed sequence (stray continuation, overlong form, surrogate, above U+10FFFF,
// truncated) is a step of length 1, wellFormed false, codePoint U+FFFD.
UTF8Step decodeUTF8At(std::string_view text, std::size_t position) noexcept;

bool isWellFormedUTF8(std::string_view text) noexcept;

// Appends the UTF-8 form of the code point; a surrogate or a value above U+10FFFF, which
// have none, is appended as U+FFFD so that the output stays well-formed.
void appendUTF8(char32_t codePoint, std::string& out);

// The text as well-formed UTF-8: each byte that begins no well-formed sequence becomes
// U+FFFD, as QString::fromUtf8 does ("\xE2\x82b" gives two U+FFFD then "b"); unlike it, a
// leading byte order mark is kept, since it is part of a name.
std::string withReplacementCharacters(std::string_view text);

// Nothing when the units hold an unpaired surrogate.
std::optional<std::string> utf8FromUTF16(std::u16string_view units);

}  // namespace orlinde
