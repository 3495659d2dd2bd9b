/*
 * Carries listed paths between text and raw bytes, hashes manifest entries and holds the wording
 * of the manifest errors. A byte from 0x80 up can be kept in a QString as a lone low surrogate,
 * U+DC80 to U+DCFF: keptByteCharacter makes it and keptByte recognises it. appendListedPathBytes
 * turns such a character back into its single byte, while displayedListedPath replaces it for the
 * screen. The three must agree on that range and on telling a lone surrogate from half of a pair.
 */
#include "checklist/ChecksumManifest.h"

#include <QHashFunctions>

#include "UTF8Encoding.h"

namespace orlinde {

std::size_t ChecksumManifestEntryHash::operator()(
    const ChecksumManifestEntry& entry) const noexcept {
    const std::size_t seed =
        qHashMulti(0, entry.lineNumber, entry.relativePath,
                   static_cast<unsigned>(HashAlgorithm::Value(entry.algorithm)));
    // The first hash seeds the second, so the result depends on all four fields. The view hashes
    // the digest's contents without copying them.
    return qHashMulti(seed, QByteArrayView(entry.expectedHash.data(),
                                           static_cast<qsizetype>(entry.expectedHash.size())));
}

namespace {

constexpr char16_t keptByteBase = 0xDC00;
constexpr char16_t replacementCharacter = 0xFFFD;

}  // namespace

// Expects a byte of 0x80 or more and does not check it: 0xE9 becomes U+DCE9, but 0x41 would become
// U+DC41, which keptByte refuses.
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

// On failure, bytes keeps whatever was appended before the offending character, so a caller must
// discard or truncate it. The reserve is a lower bound, as each UTF-16 unit yields at least one
// byte.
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
            // Pairs are taken before kept bytes are looked for, and the low half is stepped over;
            // otherwise it could be mistaken for a byte of its own.
            appendEncoded(path.sliced(i, 2));
            ++i;
        } else if (const std::optional<std::uint8_t> byte = keptByte(character)) {
            // U+DCE9 gives the single byte E9, whereas the ordinary character U+00E9 went through
            // the encoder above and gave C3 A9.
            bytes.push_back(static_cast<char>(*byte));
        } else {
            // What remains is a high surrogate without its partner, or a lone low one outside the
            // kept range; neither has a byte form.
            return false;
        }
    }
    return true;
}

// An empty path gives an empty string; nullopt means only that the text has no byte form.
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
    // A null string marks that nothing has been replaced yet, so the copy is made at the first
    // kept byte. One unit replaces one unit, which keeps indexes into path and shown the same.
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

// The text is chosen from the argument, since code_ is not set until the base class has been
// constructed.
ManifestReadError::ManifestReadError(Code code) : std::runtime_error(message(code)), code_(code) {}

const char* ManifestReadError::message(Code code) noexcept {
    // Without a default label the compiler can warn about a code that has no text. The limits are
    // written out in the messages, so changing an enforced limit means changing its wording here
    // too.
    switch (code) {
        case Code::unsupportedEncoding:
            return "The checksum file is not valid UTF-8 or UTF-16 text.";
        case Code::lineTooLong:
            return "The checksum file contains a line larger than 1 MiB and was rejected to keep "
                   "memory use bounded.";
        case Code::tooManyLines:
            return "The checksum file exceeds the 1,000,000-line limit for interactive "
                   "verification.";
        case Code::manifestTooLarge:
            return "The checksum file exceeds the safe in-memory manifest limit (100,000 entries "
                   "or "
                   "approximately 64 MiB of retained entry data).";
        case Code::sourceFileTooLarge:
            return "The checksum file exceeds the 1 GiB source-size limit for interactive "
                   "verification.";
        case Code::notRegularFile:
            return "The selected checksum item is not a regular file.";
        case Code::fileChangedDuringRead:
            return "The checksum file changed while it was being read. Load it again after the "
                   "file "
                   "is stable.";
    }
    // Reached only by a value outside the cases above; the base class still gets a valid string
    // instead of a null pointer.
    return "";
}

ManifestPathError::ManifestPathError(Code code) : std::runtime_error(message(code)), code_(code) {}

const char* ManifestPathError::message(Code code) noexcept {
    // The last two codes differ in what moved: the root folder itself, or a listed file beneath
    // it, as when HeldManifestRoot::open finds a snapshot other than the one captured.
    switch (code) {
        case Code::emptyPath:
            return "The manifest contains an empty file path.";
        case Code::invalidPath:
            return "The manifest contains a file path that cannot exist on Linux.";
        case Code::absolutePath:
            return "Absolute paths are not allowed in manifest verification.";
        case Code::outsideRoot:
            return "A manifest path resolves outside the selected root folder.";
        case Code::rootFolderItself:
            return "The manifest path names the root folder itself, not a file in it.";
        case Code::invalidRoot:
            return "The selected manifest root is not an accessible directory.";
        case Code::rootChangedDuringVerification:
            return "The manifest root folder changed while verification was running. Run "
                   "verification again on a stable folder tree.";
        case Code::pathChangedDuringVerification:
            return "A manifest path changed while it was being verified. Run verification again on "
                   "a stable folder tree.";
    }
    return "";
}

}  // namespace orlinde
