#pragma once

// Temporary, header-only: the UTF-16 forms of the core's text routines, for the Qt callers
// that still hold text as QString. The core itself neither includes nor needs this header;
// it goes once every caller passes UTF-8. Included by DigestText.h, UTF8Encoding.h and
// HashAlgorithm.h in code that builds against Qt Core.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QStringView>

#include "DigestText.h"
#include "HashAlgorithm.h"
#include "UTF8Encoding.h"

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

// The length of the text's UTF-8 form, without building it.
inline std::int64_t utf8ByteCount(QStringView text) {
    std::int64_t count = 0;
    forEachUTF8CodePoint(text, [&](const std::uint8_t*, std::size_t bytes) {
        count += static_cast<std::int64_t>(bytes);
        return true;
    });
    return count;
}

// The UTF-16 form keeps its Unicode rules (QChar::isSpace is the White_Space property, and
// the whole text is lower-cased) until its callers move to the UTF-8 form.
inline QString normalizedHex(QStringView text) {
    QString hex = text.trimmed().toString().toLower();
    hex.removeIf([](QChar character) { return character.isSpace(); });
    if (hex.startsWith(QLatin1String("0x"))) {
        hex.remove(0, 2);
    }
    return hex;
}

inline bool isASCIIHex(QStringView text) noexcept {
    for (QChar character : text) {
        const char16_t unit = character.unicode();
        const bool hex = (unit >= u'0' && unit <= u'9') || (unit >= u'a' && unit <= u'f') ||
                         (unit >= u'A' && unit <= u'F');
        if (!hex) {
            return false;
        }
    }
    return true;
}

// True when the text's UTF-8 form has at most `limit` bytes; false for a negative limit.
// Stops counting once the limit is passed.
inline bool hasAtMostUTF8Bytes(QStringView text, qsizetype limit) noexcept {
    if (limit < 0) {
        return false;
    }
    // Every UTF-16 unit encodes to at least one byte and at most three.
    if (text.size() > limit) {
        return false;
    }
    if (text.size() * 3 <= limit) {
        return true;
    }
    std::size_t count = 0;
    const auto bound = static_cast<std::size_t>(limit);
    forEachUTF8CodePoint(text, [&](const std::uint8_t*, std::size_t bytes) {
        count += bytes;
        return count <= bound;
    });
    return count <= bound;
}

inline std::vector<HashAlgorithm> HashAlgorithm::detect(QStringView text) {
    // Once normalised, a digest is ASCII, and the UTF-8 form finds the same lengths.
    const QString hex = normalizedHex(text);
    if (!isASCIIHex(hex)) {
        return {};
    }
    const QByteArray ascii = hex.toLatin1();
    return detect(std::string_view(ascii.constData(), static_cast<std::size_t>(ascii.size())));
}

inline std::optional<HashAlgorithm> HashAlgorithm::manifestName(QStringView name) {
    // Unicode upper-casing first, as this form always did: U+017F (long s) still reads as "S".
    const QByteArray token = name.toString().toUpper().toUtf8();
    return manifestName(
        std::string_view(token.constData(), static_cast<std::size_t>(token.size())));
}

}  // namespace orlinde
