#include "checksumlist/ChecksumList.h"

#include <QHashFunctions>

#include "UTF8Encoding.h"
#include "checksumlist/ChecksumListLoading.h"
#include "errors/ErrorCatalog.h"

namespace orlinde {

std::size_t ChecksumListEntryHash::operator()(const ChecksumListEntry& entry) const noexcept {
    const std::size_t seed =
        qHashMulti(0, entry.lineNumber, entry.relativePath,
                   static_cast<unsigned>(HashAlgorithm::Value(entry.algorithm)));
    return qHashMulti(seed, QByteArrayView(entry.expectedHash.data(),
                                           static_cast<qsizetype>(entry.expectedHash.size())));
}

namespace {

constexpr char16_t keptByteBase = 0xDC00;
constexpr char16_t replacementCharacter = 0xFFFD;

}  // namespace

QChar keptByteCharacter(std::uint8_t byte) noexcept {
    return QChar(static_cast<char16_t>(keptByteBase + byte));
}

std::optional<std::uint8_t> keptByte(QChar character) noexcept {
    const char16_t unit = character.unicode();
    if (unit < keptByteBase + 0x80 || unit > keptByteBase + 0xFF) {
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(unit - keptByteBase);
}

bool appendListedPathBytes(QStringView path, std::string& bytes) {
    bytes.reserve(bytes.size() + static_cast<std::size_t>(path.size()));
    const auto appendEncoded = [&](QStringView text) {
        forEachUTF8CodePoint(text, [&](const std::uint8_t* unit, std::size_t count) {
            bytes.append(reinterpret_cast<const char*>(unit), count);
            return true;
        });
    };
    for (qsizetype i = 0; i < path.size(); ++i) {
        const QChar character = path[i];
        // ASCII, nearly every character of a listed path, is its own byte.
        if (character.unicode() < 0x80) {
            bytes.push_back(static_cast<char>(character.unicode()));
        } else if (!character.isSurrogate()) {
            appendEncoded(path.sliced(i, 1));
        } else if (character.isHighSurrogate() && i + 1 < path.size() &&
                   path[i + 1].isLowSurrogate()) {
            appendEncoded(path.sliced(i, 2));
            ++i;
        } else if (const std::optional<std::uint8_t> byte = keptByte(character)) {
            bytes.push_back(static_cast<char>(*byte));
        } else {
            return false;
        }
    }
    return true;
}

std::optional<std::string> listedPathBytes(QStringView path) {
    std::string bytes;
    if (!appendListedPathBytes(path, bytes)) {
        return std::nullopt;
    }
    return bytes;
}

QString displayedListedPath(const QString& path) {
    // The low half of a pair can lie in the kept-byte range (U+1F480 is D83D DC80): only a
    // lone one stands for a byte.
    const auto keptAt = [&](qsizetype i) {
        return keptByte(path[i]).has_value() && (i == 0 || !path[i - 1].isHighSurrogate());
    };
    QString shown;
    for (qsizetype i = 0; i < path.size(); ++i) {
        if (keptAt(i)) {
            if (shown.isNull()) {
                shown = path;
            }
            shown[i] = QChar(replacementCharacter);
        }
    }
    return shown.isNull() ? path : shown;  // an unchanged path shares the text
}

namespace {

// The limits the list's messages name, as loading enforces them.
ErrorArguments listArguments(ErrorCode code) {
    using namespace ChecksumListService;
    ErrorArguments arguments;
    arguments.subject = ReadSubject::checksumList;
    switch (code) {
        case ErrorCode::lineTooLong:
            arguments.limit = static_cast<std::int64_t>(utf8LineByteLimit);
            break;
        case ErrorCode::tooManyLines:
            arguments.limit = lineCountLimit;
            break;
        case ErrorCode::manifestTooLarge:
            arguments.limit = static_cast<std::int64_t>(entryLimit);
            arguments.otherLimit = retainedEntryDataLimit;
            break;
        case ErrorCode::sourceFileTooLarge:
            arguments.limit = sourceSizeLimit;
            break;
        default:
            break;
    }
    return arguments;
}

}  // namespace

ChecksumListReadError::ChecksumListReadError(Code code)
    : HashServiceError(code, listArguments(code)) {}

std::string ChecksumListReadError::message(Code code) {
    return englishMessage(code, listArguments(code));
}

const char* ListedPathError::message(Code code) noexcept {
    return messageTemplate(code).text;
}

}  // namespace orlinde
