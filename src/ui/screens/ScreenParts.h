#pragma once

#include <optional>
#include <vector>

#include <QLabel>
#include <QWidget>

#include "Theme.h"

class QAbstractButton;
class QHBoxLayout;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace orlinde {

class OLGlassCard;
class OLGlassSurface;
class OLPercentText;

// A bundled symbol followed by a text, both in one colour: the labels of result and status
// lines. The symbol is sized to the text's font.
class SymbolLabel : public QWidget {
    Q_OBJECT

public:
    SymbolLabel(const QString& symbol, const QString& text, TextStyle style, const QColor& color,
                QWidget* parent = nullptr);
    SymbolLabel(const QString& symbol, const QString& text, const QFont& font, const QColor& color,
                QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const;
    const QString& symbol() const { return symbol_; }
    const QColor& color() const { return color_; }
    QLabel* textLabel() const { return text_; }

private:
    QString symbol_;
    QColor color_;
    QLabel* icon_;
    QLabel* text_;
};

// One line of text shortened in the middle when it does not fit, so that both the start and
// the end (a file's name) stay visible; the full text is its tooltip when shortened.
class MiddleElidedLabel : public QLabel {
    Q_OBJECT

public:
    explicit MiddleElidedLabel(QWidget* parent = nullptr);
    void setFullText(const QString& text);
    const QString& fullText() const { return text_; }
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refit();
    QString text_;
};

// A location line: the path in the primary level, or the empty text in the secondary level.
void showLocation(MiddleElidedLabel* label, const std::optional<QString>& path,
                  const QString& emptyText);

// The progress row of a running job: a determinate bar and its percentage, on a field surface.
struct ProgressRow {
    OLGlassSurface* surface;
    QProgressBar* bar;
    OLPercentText* percent;
    void setValue(double fraction) const;
};
ProgressRow makeProgressRow(QWidget* parent);

// The bottom row of a screen that starts one run: flexible space, then "Cancel" (shown while
// the run goes on) and the prominent button that starts it.
struct RunButtons {
    QHBoxLayout* layout;
    QPushButton* cancel;
    QPushButton* start;
};
RunButtons makeRunButtons(const QString& startText, const QString& startName, QWidget* parent);

// The lower part of a screen that runs one job and shows its verdict, appended to its column:
// the progress row, the result card, flexible space, then the run buttons.
struct RunArea {
    ProgressRow progress;
    OLGlassCard* resultCard;
    RunButtons buttons;
};
RunArea addRunArea(QVBoxLayout* column, const QString& startText, const QString& startName,
                   QWidget* parent);

// The buttons of a screen that the window's menu commands and shortcuts stand for. A command
// is offered while its button can be pressed and runs by pressing it, so that both always do
// the same.
struct ScreenCommands {
    struct Choice {
        QAbstractButton* button = nullptr;
        QString title;  // the menu's name for it: the buttons' own "Choose…" can be ambiguous
    };
    Choice open;
    Choice openSecond;  // where a screen chooses two things
    QAbstractButton* exportResults = nullptr;
    QAbstractButton* start = nullptr;
    std::vector<QAbstractButton*> cancel;  // at most one is shown at a time
};

// Return or Enter that no control of the screen used presses the focused button, or else the
// screen's start button when it can be pressed. Text editors keep their Return.
void pressOnReturn(QWidget* screen, QAbstractButton* start);

}  // namespace orlinde
