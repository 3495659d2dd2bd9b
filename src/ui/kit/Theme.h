#pragma once

#include <QColor>
#include <QFont>
#include <QLinearGradient>
#include <QRectF>
#include <QString>

class QApplication;

namespace orlinde {

// The fixed palette of the program, in sRGB. Gradients are given for a rectangle, since
// their end points follow the shape they fill.
struct Theme {
    static QColor accent();
    static QColor accentSecondary();
    static QLinearGradient appBackground(const QRectF& rect);
    static QLinearGradient sidebarBackground(const QRectF& rect);
    static QLinearGradient accentGradient(const QRectF& rect);
    static QLinearGradient panelFill(const QRectF& rect);
    static QColor fieldFill();
    static QColor border();
    static QColor borderSoft();
    static QColor shadow();
    // The ring around the control or row that has the keyboard focus.
    static QColor focusRing();

    // The system colours of the dark appearance.
    static QColor green();
    static QColor red();
    static QColor orange();
};

// Emphasis of text and symbols.
enum class OLForegroundLevel { primary, secondary, tertiary };
QColor foregroundColor(OLForegroundLevel level);

// The text styles, in device-independent pixels.
enum class TextStyle {
    title2,
    title3,
    headline,
    body,
    callout,
    subheadline,
    caption,
    caption2,
    captionMonospaced,
    calloutMonospaced,
    bodyMonospaced,
};
QFont textFont(TextStyle style);
QFont textFont(TextStyle style, QFont::Weight weight);

// Orlinde's own dark look, whatever the desktop's theme: style, palette and the few style
// sheet rules of the buttons and list boxes.
void applyOrlindeAppearance(QApplication& application);

// Shorter times are below what a run can measure: they read "< 1 ms" and give no rate.
inline constexpr double shortestMeasurableDuration = 0.0005;
// "250 ms" below one second, "1.00 s" from one second on; "< 1 ms" when too short to measure.
QString compactDuration(double seconds);
// A byte count in decimal units, as file sizes are shown ("12.3 MB").
QString byteCountText(std::int64_t bytes);
// A rate in bytes per second ("12.3 MB/s"), or "—" when it is not a positive finite number.
QString formattedThroughput(double bytesPerSecond);
// The rate of `bytes` read in `seconds`; "—" when the time is too short to measure.
QString measuredThroughput(std::int64_t bytes, double seconds);
// A fraction as a whole-number percentage in the user's locale ("42%").
QString percentText(double fraction);
// An integer with the locale's grouping; the C locale groups as English does.
QString groupedInteger(std::int64_t value);

}  // namespace orlinde
