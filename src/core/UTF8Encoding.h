#pragma once

#include <cstddef>
#include <cstdint>

#include <QStringView>

namespace orlinde {

// Walks the UTF-8 form of UTF-16 text one code point at a time, without building it.
// An unpaired surrogate is encoded as "?", exactly as QString::toUtf8() encodes it, so that
// counts and bytes agree with Qt's own conversion wherever the program uses it. `sink(bytes,
// count)` receives 1 to 4 bytes per code point and returns false to stop the walk early.
template <typename Sink>
void forEachUTF8CodePoint(QStringView text, Sink&& sink) {
    const char16_t* units = text.utf16();
    const qsizetype length = text.size();
    for (qsizetype i = 0; i < length; ++i) {
        char32_t codePoint = units[i];
        if (codePoint >= 0xD800 && codePoint <= 0xDFFF) {
            const bool pairs = codePoint <= 0xDBFF && i + 1 < length && units[i + 1] >= 0xDC00 &&
                               units[i + 1] <= 0xDFFF;
            if (pairs) {
                codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (units[i + 1] - 0xDC00u);
                ++i;
            } else {
                codePoint = u'?';
            }
        }
        std::uint8_t bytes[4];
        std::size_t count;
        if (codePoint < 0x80) {
            bytes[0] = static_cast<std::uint8_t>(codePoint);
            count = 1;
        } else if (codePoint < 0x800) {
            bytes[0] = static_cast<std::uint8_t>(0xC0 | (codePoint >> 6));
            bytes[1] = static_cast<std::uint8_t>(0x80 | (codePoint & 0x3F));
            count = 2;
        } else if (codePoint < 0x10000) {
            bytes[0] = static_cast<std::uint8_t>(0xE0 | (codePoint >> 12));
            bytes[1] = static_cast<std::uint8_t>(0x80 | ((codePoint >> 6) & 0x3F));
            bytes[2] = static_cast<std::uint8_t>(0x80 | (codePoint & 0x3F));
            count = 3;
        } else {
            bytes[0] = static_cast<std::uint8_t>(0xF0 | (codePoint >> 18));
            bytes[1] = static_cast<std::uint8_t>(0x80 | ((codePoint >> 12) & 0x3F));
            bytes[2] = static_cast<std::uint8_t>(0x80 | ((codePoint >> 6) & 0x3F));
            bytes[3] = static_cast<std::uint8_t>(0x80 | (codePoint & 0x3F));
            count = 4;
        }
        if (!sink(static_cast<const std::uint8_t*>(bytes), count)) {
            return;
        }
    }
}

}  // namespace orlinde

namespace orlinde {

// The length of the text's UTF-8 form, without building it.
inline std::int64_t utf8ByteCount(QStringView text) {
    std::int64_t count = 0;
    forEachUTF8CodePoint(text, [&](const std::uint8_t*, std::size_t bytes) {
        count += static_cast<std::int64_t>(bytes);
        return true;
    });
    return count;
}

}  // namespace orlinde
