#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orlinde {

// The canonical form of a typed or pasted digest, in UTF-8: surrounding white space removed,
// ASCII letters in lower case, every inner white space removed (so grouped or wrapped digests
// join up), and one leading "0x" dropped. White space is the Unicode White_Space set. Nothing
// else is removed or changed: other characters, and bytes that are not UTF-8, stay as they
// are, so the result may still hold characters that are not hexadecimal.
std::string normalizedHex(std::string_view text);

// True when every byte is an ASCII hexadecimal digit; true for the empty text.
bool isASCIIHex(std::string_view text) noexcept;

// True when the UTF-8 text has at most `limit` bytes.
bool hasAtMostUTF8Bytes(std::string_view utf8, std::size_t limit) noexcept;

}  // namespace orlinde
