#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QLabel>
#include <QLocale>
#include <QString>
#include <gtest/gtest.h>

#include "AppMode.h"
#include "AppViewModel.h"
#include "EventLoopWaiting.h"
#include "FileAccessAsNobody.h"
#include "Kit.h"
#include "ScreenParts.h"
#include "UiTestSupport.h"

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

// Loads the list and verifies it against the folder that holds it with the file access of
// uid 65534, so that folders without permissions stay closed to the run although the tests run
// as root.
inline void loadAndVerifyManifestAsNobody(AppViewModel& model, const std::filesystem::path& list) {
    model.manifestMode().loadList(list);
    ASSERT_TRUE(waitUntil([&] { return !model.manifestMode().isLoading(); }));
    // Nobody may look into the root, though not into its closed folders.
    std::filesystem::permissions(list.parent_path(), std::filesystem::perms::all);
    const FileAccessAsNobody asNobody;  // the run's threads start inside
    model.manifestMode().verify();
    ASSERT_TRUE(waitUntil([&] { return !model.manifestMode().isVerifying(); }));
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

// The window's content showing one screen, with its parts found by object name.
template <typename View>
struct ScreenFixture : ContentFixture {
    explicit ScreenFixture(AppMode mode) {
        model().setMode(mode);
        QCoreApplication::processEvents();
        view();
    }
    View* view() const {
        auto* shown = dynamic_cast<View*>(content->screen());
        if (!shown) {
            std::abort();  // every test of a screen runs on that screen
        }
        return shown;
    }
    template <typename T = QWidget>
    T* part(const char* name) const {
        T* widget = find<T>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    bool visible(const char* name) const { return part(name) && part(name)->isVisible(); }
    bool enabled(const char* name) const { return part(name) && part(name)->isEnabled(); }
};

// Runs a test in an English locale, as number formatting depends on it.
struct EnglishLocale {
    QLocale previous;
    EnglishLocale() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    ~EnglishLocale() { QLocale::setDefault(previous); }
};

}  // namespace orlinde::test
