#pragma once

#include <string_view>

#include <QString>

#include "UTF8Encoding.h"

namespace orlinde {

// Bytes from below the model (a listed name, a message, a warning) as the screens show them
// and the clipboard takes them: UTF-8 decoded, each byte that begins no well-formed sequence
// shown as U+FFFD. The file system is always given the bytes themselves, never this text.
inline QString displayText(std::string_view bytes) {
    if (isWellFormedUTF8(bytes)) {
        return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    }
    // Replaced by the one rule the services also write reports by.
    const std::string shown = withReplacementCharacters(bytes);
    return QString::fromUtf8(shown.data(), static_cast<qsizetype>(shown.size()));
}

}  // namespace orlinde
