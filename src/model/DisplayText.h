#pragma once

#include <concepts>
#include <filesystem>
#include <string>
#include <string_view>

#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>

#include "UTF8Encoding.h"

namespace orlinde {

// Bytes from below the model (a listed name, a message, a warning) as the screens show them
// and the clipboard takes them: UTF-8 decoded, each byte that begins no well-formed sequence
// shown as U+FFFD. The file system is always given the bytes themselves, never this text.
// A byte order mark that begins the bytes is a character of the name like any other
// (QString::fromUtf8 would drop it).
inline QString displayText(std::string_view bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    if (isWellFormedUTF8(bytes)) {
        return decoder(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    }
    // Replaced by the one rule the services also write reports by.
    const std::string shown = withReplacementCharacters(bytes);
    return decoder(QByteArrayView(shown.data(), static_cast<qsizetype>(shown.size())));
}

// A path's bytes, taken only from a path itself: a string goes to the overload above.
template <typename Path>
requires std::same_as<Path, std::filesystem::path> QString displayText(const Path& path) {
    return displayText(std::string_view(path.native()));
}

}  // namespace orlinde
