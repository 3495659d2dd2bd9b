/*
 * Checks the shared helpers of the interface: how durations, rates, percentages and integers turn
 * into text, whether the bundled icons draw, and how selectable text and copy buttons behave. The
 * formatting tests run in a fixture that sets the process-wide default locale, as their expected
 * strings depend on it. The widget tests show real widgets, read back their text, pixels, tooltips
 * and the clipboard, and so need a running Qt GUI application.
 */
#include <cmath>
#include <limits>

#include <QClipboard>
#include <QGuiApplication>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QToolTip>
#include <gtest/gtest.h>

#include "AppViewModel.h"
#include "Icons.h"
#include "Kit.h"
#include "Theme.h"
#include "UiTestSupport.h"

namespace orlinde::test {
namespace {

class KitFormatting : public ::testing::Test {
protected:
    // The default locale is shared by the whole process. US English gives the decimal point and
    // the grouping comma the expected strings contain; TearDown sets the C locale so that later
    // tests do not inherit this one.
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

// The unit follows the unrounded seconds: 0.9996 is below 1, so it stays in milliseconds and reads
// "1000 ms", while 1.0 reads "1.00 s". At the low end 0.0005 s is half a millisecond and rounds up
// to "1 ms".
TEST_F(KitFormatting, CompactDurationSwitchesUnitsOnTheValueNotOnTheRoundedText) {
    const struct {
        double seconds;
        const char* expected;
    } cases[] = {{0, "< 1 ms"},       {0.0004, "< 1 ms"}, {0.0005, "1 ms"},   {0.25, "250 ms"},
                 {0.9996, "1000 ms"}, {1.0, "1.00 s"},    {12.345, "12.35 s"}};
    for (const auto& c : cases) {
        EXPECT_EQ(compactDuration(c.seconds), QString::fromUtf8(c.expected)) << c.seconds;
    }
}

TEST_F(KitFormatting, ThroughputShowsADashForRatesThatAreNotPositiveAndFinite) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // NaN compares false with everything, so a check like "rate <= 0" alone would let it through;
    // infinity passes such a check too.
    for (double rate : {0.0, -5.0, infinity, -infinity, nan}) {
        EXPECT_EQ(formattedThroughput(rate), QStringLiteral("—")) << rate;
    }
    // A rate of 0.5 is positive and gets no dash, though its whole byte count is 0.
    EXPECT_EQ(formattedThroughput(0.5), byteCountText(0) + QStringLiteral("/s"));
    // Units are decimal: 12,345,678 / 1,000,000 gives 12.3, where a divisor of 1,048,576 would
    // give 11.8.
    EXPECT_EQ(formattedThroughput(12'345'678), QStringLiteral("12.3 MB/s"));
    // Beyond the largest byte count the rate is clamped, not wrapped to a negative count.
    EXPECT_FALSE(formattedThroughput(1e30).startsWith(QLatin1Char('-')));
}

TEST_F(KitFormatting, ARateNeedsAMeasurableTime) {
    // A tiny file read "in 0 ms" has no rate to tell.
    EXPECT_EQ(measuredThroughput(83, 0.0), QStringLiteral("—"));
    // Dividing would give a finite 207,500 bytes per second here, but 0.4 ms is below what
    // compactDuration shows as a millisecond, so a dash is expected.
    EXPECT_EQ(measuredThroughput(83, 0.0004), QStringLiteral("—"));
    EXPECT_EQ(measuredThroughput(12'345'678, 1.0), QStringLiteral("12.3 MB/s"));
    EXPECT_EQ(measuredThroughput(0, 1.0), QStringLiteral("—"));
}

TEST_F(KitFormatting, PercentRoundsToWholePercent) {
    EXPECT_EQ(percentText(0.004), QStringLiteral("0%"));
    EXPECT_EQ(percentText(0.996), QStringLiteral("100%"));
    // 42.5 is a tie and goes up to 43.
    EXPECT_EQ(percentText(0.425), QStringLiteral("43%"));
}

TEST_F(KitFormatting, IntegersAreGroupedAlsoInTheCLocale) {
    EXPECT_EQ(groupedInteger(1024), QStringLiteral("1,024"));
    // Qt's C locale leaves group separators out, so the commas below cannot come from the default
    // locale.
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(groupedInteger(1'234'567), QStringLiteral("1,234,567"));
}

TEST(KitIcons, EveryIconOfTheScreensIsBundledAndDrawsSomething) {
    for (const char* name : {"doc.on.doc", "textformat", "checkmark.shield", "checklist",
                             "arrow.left.arrow.right", "number", "arrow.down.doc",
                             "slider.horizontal.3", "doc", "xmark", "checkmark.circle.fill"}) {
        const QString icon = QString::fromLatin1(name);
        ASSERT_TRUE(hasOlIcon(icon)) << name;
        const QImage image = olIconPixmap(icon, QColor(255, 0, 0), 24).toImage();
        int painted = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                // Any pixel that is not fully transparent counts, so antialiased edges are
                // included.
                painted += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
            }
        }
        EXPECT_GT(painted, 10) << name;
        EXPECT_EQ(
            QColor(image.pixel(image.width() / 2, image.height() / 2)).alpha() > 0 || painted > 0,
            true);
    }
}

TEST(KitSelectableText, OneLineLimitCutsTheTextButKeepsItWhole) {
    OLSelectableText text(QString(128, QLatin1Char('a')),
                          OLSelectableText::Style::captionMonospaced, 1);
    text.resize(120, 20);
    text.show();
    EXPECT_TRUE(text.text().endsWith(QChar(0x2026)));
    EXPECT_EQ(text.fullText(), QString(128, QLatin1Char('a')));
    EXPECT_TRUE(text.textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
}

TEST(KitSelectableText, BreakingAnywhereShowsEveryCharacterOnAsManyLinesAsNeeded) {
    const QString digits = QString(100, QLatin1Char('7'));
    OLSelectableText text(digits, OLSelectableText::Style::calloutMonospaced, 1);
    text.setBreaksAnywhere();
    const int perLine = 30;
    // The width has room for 30 digits and 2 spare pixels. 100 digits at 30 a line need 4 lines,
    // and spread evenly that is 25 on each, not 30, 30, 30 and 10.
    text.resize(text.fontMetrics().horizontalAdvance(QString(perLine, QLatin1Char('7'))) + 2, 200);
    text.show();
    const QStringList lines = text.text().split(QLatin1Char('\n'));
    // Four lines are needed, and they share the characters evenly.
    ASSERT_EQ(lines.size(), 4);
    for (const QString& line : lines) {
        EXPECT_EQ(line.size(), 25);
    }
    EXPECT_EQ(lines.join(QString()), digits);
    EXPECT_EQ(text.fullText(), digits);
    // The first line takes the font's height and the three below it one line spacing each, which
    // also includes the leading.
    EXPECT_EQ(text.heightForWidth(text.width()),
              text.fontMetrics().height() + 3 * text.fontMetrics().lineSpacing());
    // Wide enough, it is one line.
    text.resize(text.fontMetrics().horizontalAdvance(digits) + 2, 40);
    EXPECT_EQ(text.text(), digits);

    // A copied selection leaves the shown breaks out.
    text.resize(text.fontMetrics().horizontalAdvance(QString(perLine, QLatin1Char('7'))) + 2, 200);
    // The shown text is 103 characters long, 100 digits and 3 line breaks, and the selection spans
    // them all.
    text.setSelection(0, static_cast<int>(text.text().size()));
    QTest::keyClick(&text, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), digits);
}

TEST(KitCopyFeedback, ACopyButtonSaysCopiedForAMomentAndAPaintedOneShowsIt) {
    QWidget window;
    QToolButton* button = olCopyButton(QStringLiteral("Copy MD5"), &window);
    window.show();
    // Taken before the click, as the pixels are the only way to see the icon change and come back.
    const QImage before = button->icon().pixmap(14).toImage();
    button->click();
    EXPECT_EQ(button->toolTip(), copiedText);
    EXPECT_NE(button->icon().pixmap(14).toImage(), before);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), copiedText);
    EXPECT_TRUE(waitUntil([&] { return button->toolTip() == QStringLiteral("Copy MD5"); }));
    EXPECT_EQ(button->icon().pixmap(14).toImage(), before);

    QToolTip::hideText();
    olShowCopied(&window, QRect(0, 0, 10, 10));
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), copiedText);
}

}  // namespace
}  // namespace orlinde::test
