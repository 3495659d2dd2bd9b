#pragma once

#include <optional>

#include <QFrame>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>

#include "Theme.h"

class QPainter;
class QTimer;
class QVBoxLayout;

namespace orlinde {

// A card: the content inset by `padding`, on a rounded panel with a thin border and a soft
// shadow below. The shadow is drawn inside the widget's own margin.
class OLGlassCard : public QWidget {
    Q_OBJECT

public:
    explicit OLGlassCard(int padding, QWidget* parent = nullptr);
    // Lay the content out in this layout.
    QVBoxLayout* contentLayout() const { return content_; }
    static constexpr int cornerRadius = 16;
    // The room the shadow takes around the card: left, top, right, bottom.
    static constexpr int shadowMargins[4] = {3, 1, 3, 10};

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* content_;
};

// Paints the soft shadow of a rounded rectangle, layer by layer, in the given colour.
void paintSoftShadow(QPainter& painter, const QRectF& shape, qreal radius, QColor color, qreal blur,
                     qreal offsetY);

// A rounded square filled with the accent gradient, with a white icon on it and a shadow in
// the accent colour.
class OLIconTile : public QWidget {
    Q_OBJECT

public:
    struct Look {
        int size;
        int cornerRadius;
        int iconSize;
        double shadowOpacity;
        int shadowBlur;
        int shadowOffsetY;
    };
    OLIconTile(const QString& icon, Look look, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString icon_;
    Look look_;
};

// The header of every screen: an icon tile, a title and a subtitle of up to two lines.
class OLSectionHeader : public QWidget {
    Q_OBJECT

public:
    OLSectionHeader(const QString& icon, const QString& title, const QString& subtitle,
                    QWidget* parent = nullptr);
};

// A label with a text style and a foreground level (or colour).
QLabel* olLabel(const QString& text, TextStyle style,
                OLForegroundLevel level = OLForegroundLevel::primary, QWidget* parent = nullptr);
void olForegroundColor(QWidget* widget, const QColor& color);
// The small warning symbol before an inline notice.
QLabel* olNoticeSymbol(QWidget* parent);

// A fraction shown as a whole-number percentage.
class OLPercentText : public QLabel {
    Q_OBJECT

public:
    explicit OLPercentText(QWidget* parent = nullptr);
    void setValue(double fraction);
    double value() const { return value_; }

private:
    double value_ = 0;
};

// Monospaced text that can be selected and copied, not edited; with a line limit of one the
// text is cut at the end with an ellipsis when it does not fit (the full text is the tooltip).
class OLSelectableText : public QLabel {
    Q_OBJECT

public:
    enum class Style { captionMonospaced, calloutMonospaced };
    OLSelectableText(const QString& text, Style style, std::optional<int> lineLimit,
                     QWidget* parent = nullptr);
    void setFullText(const QString& text);
    const QString& fullText() const { return text_; }
    // Shows the whole text on as many lines as it needs, broken at any character: for digits,
    // which have no spaces to wrap at. The breaks are only shown; a copied selection has none.
    void setBreaksAnywhere();
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void refit();
    QStringList brokenLines(int width) const;
    void copySelection() const;
    QString text_;
    std::optional<int> lineLimit_;
    bool breaksAnywhere_ = false;
};

// A rounded field surface behind its content: the look of input fields and list boxes.
class OLGlassSurface : public QFrame {
    Q_OBJECT

public:
    explicit OLGlassSurface(int cornerRadius, QWidget* parent = nullptr);
    // Outlines the surface with the focus ring while the field has the keyboard focus: the
    // fields on a surface draw no frame of their own.
    void showFocusOf(QWidget* field);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int cornerRadius_;
    QPointer<QWidget> field_;
};

// The focus ring of a painted row or part: a faint accent fill inside an accent outline.
void paintFocusRing(QPainter& painter, const QRectF& shape, qreal radius);

// A small indeterminate spinner; it turns only while shown.
class OLSpinner : public QWidget {
    Q_OBJECT

public:
    explicit OLSpinner(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {16, 16}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer* timer_;
    int angle_ = 0;
};

// Buttons are reached with Tab and take no focus from a click, so that a click leaves the
// keyboard where it was and the focus ring shows only for keyboard use.
// A plain button.
QPushButton* olButton(const QString& title, QWidget* parent = nullptr);
// A plain button that cancels work.
QPushButton* olCancelButton(const QString& title, QWidget* parent = nullptr);
// Makes a button the prominent, filled kind in the accent colour.
void olProminentButton(QPushButton* button, bool large = false);
// A borderless tool button showing one bundled icon, with its help text as tooltip.
QToolButton* olIconButton(const QString& icon, const QString& helpText, QWidget* parent = nullptr);

// How long a copy button says "Copied".
inline constexpr int copiedFeedbackMilliseconds = 1500;
inline const QString copiedText = QStringLiteral("Copied");
// A copy button: an icon button that, after each click, shows a check mark and "Copied" (at
// once, and as its tooltip) for a moment, then its own icon and help text again.
QToolButton* olCopyButton(const QString& helpText, QWidget* parent = nullptr);
// "Copied" for a moment over `area` of `widget`: the feedback of copy buttons that are painted
// parts of a view. The area of a scroll area (an item view) is in its viewport's coordinates.
void olShowCopied(const QWidget* widget, const QRect& area);

}  // namespace orlinde
