/*
 * Holds the colours, fonts and number formats of the interface, and installs its dark look on the
 * application. Small helpers build colours from fractions, and text styles map to pixel sizes and
 * weights. applyOrlindeAppearance then sets style, palette, font and style sheet, in that order.
 * The style sheet repeats some colours as literal values from 0 to 255, such as the accent 0.3,
 * 0.58, 1.0 as 77, 148, 255, so a changed colour has to be changed there too. The formatters keep
 * no state, and some follow the default locale.
 */
#include "Theme.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include <QApplication>
#include <QFontDatabase>
#include <QLocale>
#include <QPalette>
#include <QStyleFactory>

#include "Icons.h"

namespace orlinde {
namespace {

// Components and alpha are fractions from 0 to 1.
QColor rgb(double red, double green, double blue, double alpha = 1.0) {
    return QColor::fromRgbF(static_cast<float>(red), static_cast<float>(green),
                            static_cast<float>(blue), static_cast<float>(alpha));
}

QColor white(double alpha) {
    return rgb(1, 1, 1, alpha);
}

// Top-leading to bottom-trailing across the rectangle.
QLinearGradient diagonal(const QRectF& rect) {
    return QLinearGradient(rect.topLeft(), rect.bottomRight());
}

}  // namespace

QColor Theme::accent() {
    return rgb(0.3, 0.58, 1.0);
}
QColor Theme::accentSecondary() {
    return rgb(0.55, 0.36, 1.0);
}

// The stops are tied to the corners of the rectangle, in the painter's coordinates. Callers
// therefore pass the same rectangle they fill; with another one the colours would shift.
QLinearGradient Theme::appBackground(const QRectF& rect) {
    QLinearGradient gradient = diagonal(rect);
    gradient.setColorAt(0.0, rgb(0.025, 0.03, 0.045));
    gradient.setColorAt(0.5, rgb(0.038, 0.045, 0.072));
    gradient.setColorAt(1.0, rgb(0.02, 0.023, 0.036));
    return gradient;
}

QLinearGradient Theme::sidebarBackground(const QRectF& rect) {
    // Runs straight down the left edge, so the width of the rectangle has no influence.
    QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
    gradient.setColorAt(0.0, rgb(0.03, 0.035, 0.052));
    gradient.setColorAt(1.0, rgb(0.02, 0.024, 0.037));
    return gradient;
}

QLinearGradient Theme::accentGradient(const QRectF& rect) {
    QLinearGradient gradient = diagonal(rect);
    gradient.setColorAt(0.0, accent());
    gradient.setColorAt(1.0, accentSecondary());
    return gradient;
}

// Translucent white, so the panel brightens whatever is painted beneath it and has no colour of
// its own.
QLinearGradient Theme::panelFill(const QRectF& rect) {
    QLinearGradient gradient = diagonal(rect);
    gradient.setColorAt(0.0, white(0.075));
    gradient.setColorAt(1.0, white(0.035));
    return gradient;
}

QColor Theme::fieldFill() {
    return white(0.045);
}
QColor Theme::border() {
    return white(0.12);
}
QColor Theme::borderSoft() {
    return white(0.075);
}
QColor Theme::shadow() {
    return rgb(0, 0, 0, 0.26);
}
// The accent at 0.9 opacity, written out again here; the focus rules of the style sheet use it as
// 77, 148, 255, 230.
QColor Theme::focusRing() {
    return rgb(0.3, 0.58, 1.0, 0.9);
}
QColor Theme::green() {
    return QColor(0x30, 0xD1, 0x58);
}
QColor Theme::red() {
    return QColor(0xFF, 0x45, 0x3A);
}
QColor Theme::orange() {
    return QColor(0xFF, 0x9F, 0x0A);
}

// The levels differ only in the opacity of white, so text takes on some of its background. The
// primary 0.85 is the 217 of the style sheet.
QColor foregroundColor(OLForegroundLevel level) {
    switch (level) {
        case OLForegroundLevel::primary:
            return white(0.85);
        case OLForegroundLevel::secondary:
            return white(0.55);
        case OLForegroundLevel::tertiary:
            return white(0.40);
    }
    // Reached only by a value outside the enumeration; the switch has no default, which lets
    // compilers warn about an unhandled level.
    return white(0.85);
}

// Takes the family from the application font, or from the system's fixed font for monospaced
// styles, and sets size and weight itself. Sizes are in pixels, so they do not follow the font
// resolution of the desktop. The font is read at the time of the call, so a later change of the
// application font does not reach fonts already handed out.
QFont textFont(TextStyle style) {
    const bool monospaced = style == TextStyle::captionMonospaced ||
                            style == TextStyle::calloutMonospaced ||
                            style == TextStyle::bodyMonospaced;
    QFont font =
        monospaced ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : QApplication::font();
    int pixels = 13;
    QFont::Weight weight = QFont::Normal;
    switch (style) {
        case TextStyle::title2:
            pixels = 17;
            break;
        case TextStyle::title3:
            pixels = 15;
            break;
        case TextStyle::headline:
            pixels = 13;
            weight = QFont::Bold;
            break;
        case TextStyle::body:
        case TextStyle::bodyMonospaced:
            pixels = 13;
            break;
        case TextStyle::callout:
        case TextStyle::calloutMonospaced:
            pixels = 12;
            break;
        case TextStyle::subheadline:
            pixels = 11;
            break;
        case TextStyle::caption:
        case TextStyle::captionMonospaced:
            pixels = 10;
            break;
        case TextStyle::caption2:
            pixels = 10;
            weight = QFont::Medium;
            break;
    }
    font.setPixelSize(pixels);
    // Set for every style, so a bold system font does not carry over into normal text.
    font.setWeight(weight);
    return font;
}

// Keeps size and family of the style: title2 with DemiBold stays at 17 pixels.
QFont textFont(TextStyle style, QFont::Weight weight) {
    QFont font = textFont(style);
    font.setWeight(weight);
    return font;
}

void applyOrlindeAppearance(QApplication& application) {
    // The style sheet loads the check mark directly by its resource path, without going through
    // Icons.cpp, so the registration has to happen before it is used. The answer itself does not
    // matter.
    static_cast<void>(hasOlIcon(QStringLiteral("checkbox.check")));  // registers the icons
    // Fusion draws its controls from the palette on each platform, where native styles may ignore
    // parts of it. It is set first because a change of style can reset the palette.
    application.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));

    const QColor label = foregroundColor(OLForegroundLevel::primary);
    const QColor window = rgb(0.038, 0.045, 0.072);
    const QColor base = rgb(0.06, 0.068, 0.095);
    QPalette palette;
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, label);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, rgb(0.08, 0.09, 0.12));
    palette.setColor(QPalette::ToolTipBase, rgb(0.12, 0.13, 0.17));
    palette.setColor(QPalette::ToolTipText, label);
    palette.setColor(QPalette::PlaceholderText, foregroundColor(OLForegroundLevel::tertiary));
    palette.setColor(QPalette::Text, label);
    palette.setColor(QPalette::Button, rgb(0.13, 0.14, 0.18));
    palette.setColor(QPalette::ButtonText, label);
    palette.setColor(QPalette::BrightText, Theme::red());
    palette.setColor(QPalette::Light, rgb(0.2, 0.21, 0.26));
    palette.setColor(QPalette::Midlight, rgb(0.16, 0.17, 0.21));
    palette.setColor(QPalette::Mid, rgb(0.1, 0.11, 0.14));
    palette.setColor(QPalette::Dark, rgb(0.03, 0.03, 0.05));
    palette.setColor(QPalette::Shadow, QColor(0, 0, 0));
    palette.setColor(QPalette::Highlight, Theme::accent());
    palette.setColor(QPalette::HighlightedText, QColor(255, 255, 255));
    palette.setColor(QPalette::Link, Theme::accent());
    palette.setColor(QPalette::LinkVisited, Theme::accentSecondary());
    const QColor disabledText = white(0.3);
    // Has to follow the general assignments above: those name no colour group and would overwrite
    // the disabled colours.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(QPalette::Disabled, role, disabledText);
    }
    palette.setColor(QPalette::Disabled, QPalette::Button, rgb(0.09, 0.1, 0.13));
    application.setPalette(palette);

    // Changes the size only and keeps the desktop's family; 13 pixels matches the body style.
    QFont font = application.font();
    font.setPixelSize(13);
    application.setFont(font);

    // The property selectors match what Kit.cpp sets on its buttons. Among equally specific rules
    // the later one wins, so their order matters. The transparent 1 pixel borders hold the place
    // of the focus ring, so a button does not change size when it gains the focus.
    application.setStyleSheet(QStringLiteral(
        "QPushButton { padding: 4px 12px; border-radius: 6px; color: rgba(255,255,255,217);"
        " background: rgba(255,255,255,26); border: 1px solid rgba(255,255,255,31); }"
        "QPushButton:hover { background: rgba(255,255,255,38); }"
        "QPushButton:pressed { background: rgba(255,255,255,20); }"
        "QPushButton:disabled { color: rgba(255,255,255,77); background: rgba(255,255,255,10);"
        " border-color: rgba(255,255,255,15); }"
        "QPushButton[olProminent=\"true\"] { color: white; font-weight: 600;"
        " background: rgb(77,148,255); border: 1px solid rgba(255,255,255,40); }"
        "QPushButton[olProminent=\"true\"]:hover { background: rgb(96,160,255); }"
        "QPushButton[olProminent=\"true\"]:disabled { color: rgba(255,255,255,90);"
        " background: rgba(77,148,255,60); }"
        "QPushButton[olLarge=\"true\"] { padding: 6px 18px; }"
        "QPushButton[olCancel=\"true\"] { background: transparent;"
        " border: 1px solid transparent; color: rgba(255,255,255,217); padding: 3px 7px; }"
        "QPushButton[olCancel=\"true\"]:hover { color: white; }"
        "QToolButton[olBorderless=\"true\"] { border: 1px solid transparent; border-radius: 4px;"
        " background: transparent; }"
        // A pull-down's arrow gets room of its own beside the text.
        "QToolButton[olBorderless=\"true\"][popupMode=\"2\"] { padding-right: 14px; }"
        "QToolButton[olBorderless=\"true\"]::menu-indicator { subcontrol-origin: padding;"
        " subcontrol-position: right center; right: 2px; }"
        "QCheckBox::indicator { width: 13px; height: 13px; border-radius: 3px;"
        " border: 1px solid rgba(255,255,255,90); background: rgba(255,255,255,15); }"
        "QCheckBox::indicator:checked { background: rgb(77,148,255); border-color: rgb(77,148,255);"
        " image: url(:/icons/checkbox.check.svg); }"
        "QCheckBox::indicator:disabled { border-color: rgba(255,255,255,40); }"
        "QCheckBox:disabled { color: rgba(255,255,255,77); }"
        "QToolTip { border: 1px solid rgba(255,255,255,31); }"
        // The keyboard focus: an accent ring (a light one on accent fills). Last, so that it
        // wins over the rules above.
        "QPushButton:focus, QPushButton[olCancel=\"true\"]:focus,"
        " QToolButton[olBorderless=\"true\"]:focus { border: 1px solid rgba(77,148,255,230); }"
        "QPushButton[olProminent=\"true\"]:focus { border: 1px solid rgba(255,255,255,230); }"
        "QCheckBox::indicator:focus { border-color: rgba(77,148,255,230); }"
        "QCheckBox::indicator:checked:focus { border-color: rgba(255,255,255,230); }"
        "QCheckBox:focus { color: white; }"));
}

// Picks the unit by magnitude: 0.0424 gives "42 ms" and 1.234 gives "1.23 s". The decimal
// separator is a point in every locale, since asprintf does not consult it.
QString compactDuration(double seconds) {
    if (seconds < shortestMeasurableDuration) {
        return QStringLiteral("< 1 ms");
    }
    if (seconds < 1.0) {
        return QString::asprintf("%.0f ms", seconds * 1000);
    }
    return QString::asprintf("%.2f s", seconds);
}

QString byteCountText(std::int64_t bytes) {
    // SI units count in thousands, with one decimal: 1500000 reads as "1.5 MB" in an English
    // locale.
    return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

QString formattedThroughput(double bytesPerSecond) {
    // The negated comparison catches zero and negative rates, and the finite check infinities and
    // NaN; they show as a dash.
    if (!std::isfinite(bytesPerSecond) || !(bytesPerSecond > 0)) {
        return QStringLiteral("—");
    }
    // Converting a double outside the integer's range is undefined, so larger rates are held at
    // the maximum. The comparison uses 2^63 because a double represents it exactly, unlike the
    // maximum itself, which is one less.
    constexpr double limit = 9223372036854775808.0;  // 2^63
    const std::int64_t bytes = bytesPerSecond >= limit
                                   ? std::numeric_limits<std::int64_t>::max()
                                   : static_cast<std::int64_t>(std::trunc(bytesPerSecond));
    return byteCountText(bytes) + QStringLiteral("/s");
}

QString measuredThroughput(std::int64_t bytes, double seconds) {
    // Written as a negation so that NaN is refused too. Passing 0 on yields the dash, and the
    // division below never sees a zero duration. 3000000 bytes in 2 seconds become 1500000 per
    // second.
    if (!(seconds >= shortestMeasurableDuration)) {
        return formattedThroughput(0);
    }
    return formattedThroughput(static_cast<double>(bytes) / seconds);
}

// Rounds to the nearest whole percent, halves away from zero, and does not clamp: 1.2 shows as 120
// percent. Digits and percent sign come from the locale.
QString percentText(double fraction) {
    const QLocale locale;
    return locale.toString(std::round(fraction * 100), 'f', 0) + locale.percent();
}

QString groupedInteger(std::int64_t value) {
    QLocale locale;
    // The C locale writes no group separators, so US English stands in for it: 1234567 becomes
    // "1,234,567".
    if (locale.language() == QLocale::C) {
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    }
    return locale.toString(static_cast<qlonglong>(value));
}

}  // namespace orlinde
