#pragma once

#include <cstddef>
#include <string_view>

namespace orlinde {

// The Unicode White_Space property.
bool isUnicodeWhiteSpace(char32_t codePoint) noexcept;

// The byte length of the white-space code point that begins at text[position], 0 if none.
std::size_t whiteSpaceLengthAt(std::string_view text, std::size_t position) noexcept;

// The same for the code point that ends just before text[end], 0 if none.
std::size_t whiteSpaceLengthBefore(std::string_view text, std::size_t end) noexcept;

// The UTF-8 text without its leading and trailing white space.
std::string_view trimmedWhiteSpace(std::string_view text) noexcept;

// The blanks: the tab and the space separators (category Zs), the white space that does not
// end a line.
bool isUnicodeBlank(char32_t codePoint) noexcept;
std::size_t blankLengthAt(std::string_view text, std::size_t position) noexcept;
std::size_t blankLengthBefore(std::string_view text, std::size_t end) noexcept;
std::string_view trimmedBlanks(std::string_view text) noexcept;

}  // namespace orlinde
