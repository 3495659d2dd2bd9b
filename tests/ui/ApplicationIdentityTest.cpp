/*
 * Checks that the identity the program sets at run time agrees with the files packaged for the
 * desktop, and that its window icon renders. Each test first calls applyApplicationIdentity() and
 * then reads the result back from QGuiApplication. The packaging files are searched as plain text
 * with regular expressions, not parsed.
 */
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include "ApplicationIdentity.h"

namespace orlinde::test {
namespace {

// An unreadable file gives an empty string, which the test turns into a failed assertion.
QString contentsOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

// MultilineOption makes ^ and $ match at every line, so a key is found anywhere in the text.
// Without a match the capture is empty and the comparison fails.
QString firstCapture(const QString& text, const QString& pattern) {
    return QRegularExpression(pattern, QRegularExpression::MultilineOption).match(text).captured(1);
}

// Desktops find the program's entry, metainfo and icon by the desktop file name it reports.
TEST(ApplicationIdentity, TheProgramReportsTheIdOfItsInstalledEntryMetainfoAndIcon) {
    applyApplicationIdentity();
    const QString id = QGuiApplication::desktopFileName();
    EXPECT_EQ(id, applicationId());
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QStringLiteral("Orlinde"));

    const QString folder = QStringLiteral(ORLINDE_PACKAGING_DIR "/");
    const QString entry = contentsOf(folder + id + QStringLiteral(".desktop"));
    ASSERT_FALSE(entry.isEmpty()) << "no desktop entry named after " << id.toStdString();
    EXPECT_EQ(firstCapture(entry, QStringLiteral("^Icon=(.*)$")), id);
    // \S+ stops at the first space, so arguments after the program name do not matter.
    EXPECT_EQ(firstCapture(entry, QStringLiteral("^Exec=(\\S+)")), QStringLiteral("orlinde"));

    const QString metainfo = contentsOf(folder + id + QStringLiteral(".metainfo.xml"));
    ASSERT_FALSE(metainfo.isEmpty()) << "no metainfo named after " << id.toStdString();
    EXPECT_EQ(firstCapture(metainfo, QStringLiteral("<id>(.*)</id>")), id);
    EXPECT_EQ(firstCapture(metainfo, QStringLiteral("<launchable type=\"desktop-id\">(.*)<")),
              id + QStringLiteral(".desktop"));
    EXPECT_TRUE(
        QFile::exists(folder + QStringLiteral("icons/48x48/apps/") + id + QStringLiteral(".png")));
}

TEST(ApplicationIdentity, TheWindowIconIsDrawnFromTheBundledIconAtSmallAndLargeSizes) {
    applyApplicationIdentity();
    const QIcon icon = QGuiApplication::windowIcon();
    for (int size : {16, 256}) {
        const QImage image = icon.pixmap(size, size).toImage();
        // An icon may give a smaller pixmap than asked for, and the pixel positions below need the
        // full size.
        ASSERT_EQ(image.size(), QSize(size, size));
        // Opaque in the middle, transparent in the corner outside the rounded tile.
        EXPECT_EQ(qAlpha(image.pixel(size / 2, size / 2)), 255) << size;
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << size;
    }
}

}  // namespace
}  // namespace orlinde::test
