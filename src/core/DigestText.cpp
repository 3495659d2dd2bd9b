#include "DigestText.h"

#include "UTF8Encoding.h"

namespace orlinde {
namespace {

// QChar::isSpace is the Unicode White_Space property; every such character is in the BMP,
// so testing single UTF-16 units is exact.
void removeWhiteSpace(QString& text) {
    text.removeIf([](QChar character) { return character.isSpace(); });
}

}  // namespace

QString normalizedHex(QStringView text) {
    QString hex = text.trimmed().toString().toLower();
    removeWhiteSpace(hex);
    if (hex.startsWith(QLatin1String("0x"))) {
        hex.remove(0, 2);
    }
    return hex;
}

bool isASCIIHex(QStringView text) noexcept {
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

bool hasAtMostUTF8Bytes(QStringView text, qsizetype limit) noexcept {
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

bool hasAtMostUTF8Bytes(std::string_view utf8, qsizetype limit) noexcept {
    return limit >= 0 && utf8.size() <= static_cast<std::size_t>(limit);
}

}  // namespace orlinde
