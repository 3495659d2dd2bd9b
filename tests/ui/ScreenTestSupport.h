#pragma once

#include <filesystem>
#include <fstream>
#include <string_view>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QLabel>
#include <QLocale>
#include <QString>

#include "Kit.h"
#include "ScreenParts.h"

namespace orlinde::test {

inline void writeFile(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The reference digest of the bytes, from Qt's own implementation.
inline QString sha256Hex(std::string_view bytes) {
    return QString::fromLatin1(
        QCryptographicHash::hash(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())),
                                 QCryptographicHash::Sha256)
            .toHex());
}

// The whole text a label stands for, before any shortening.
inline QString fullText(const QWidget* widget) {
    if (const auto* selectable = qobject_cast<const OLSelectableText*>(widget)) {
        return selectable->fullText();
    }
    if (const auto* elided = qobject_cast<const MiddleElidedLabel*>(widget)) {
        return elided->fullText();
    }
    if (const auto* symbol = qobject_cast<const SymbolLabel*>(widget)) {
        return symbol->text();
    }
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        return label->text();
    }
    return {};
}

inline QColor textColor(const QWidget* widget) {
    return widget->palette().color(QPalette::WindowText);
}

// Runs a test in an English locale, as number formatting depends on it.
struct EnglishLocale {
    QLocale previous;
    EnglishLocale() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    ~EnglishLocale() { QLocale::setDefault(previous); }
};

}  // namespace orlinde::test
