#pragma once

#include <string_view>

#include <QString>
#include <QStringView>

namespace orlinde {

// The canonical form of a typed or pasted digest: surrounding white space removed, lower
// case, every inner white space removed (so grouped or wrapped digests join up), and one
// leading "0x" dropped. White space is the Unicode White_Space set. Nothing else is removed:
// the result may still hold characters that are not hexadecimal.
QString normalizedHex(QStringView text);

// True when every character is an ASCII hexadecimal digit; true for the empty text.
bool isASCIIHex(QStringView text) noexcept;

// True when the text's UTF-8 form has at most `limit` bytes; false for a negative limit.
// Stops counting once the limit is passed.
bool hasAtMostUTF8Bytes(QStringView text, qsizetype limit) noexcept;
bool hasAtMostUTF8Bytes(std::string_view utf8, qsizetype limit) noexcept;

}  // namespace orlinde
