#pragma once

#include <filesystem>
#include <functional>
#include <optional>

#include <QWidget>

#include "ScreenParts.h"
#include "hashing/HashService.h"

class QPushButton;

namespace orlinde {

class CompareModel;
class OLGlassCard;

// The screen of the Compare mode: two files, A and B, and the outcome of comparing them byte
// for byte.
class CompareView : public QWidget {
    Q_OBJECT

public:
    explicit CompareView(CompareModel& model, QWidget* parent = nullptr);

    // The body of the result card for one outcome.
    static QWidget* resultView(const HashService::FileComparisonResult& result, QWidget* parent);
    // "First difference at byte 1,234,567 (0x12D687)."
    static QString firstDifferenceText(std::int64_t offset);
    ScreenCommands commands() const;

private:
    struct FileRow {
        QWidget* row;
        MiddleElidedLabel* path;
        QPushButton* choose;
    };
    FileRow fileRow(const QString& label, const QString& name, const std::function<void()>& choose);
    void followState();
    void followResult();

    CompareModel& model_;
    FileRow first_{};
    FileRow second_{};
    ProgressRow progress_{};
    OLGlassCard* resultCard_;
    QWidget* result_ = nullptr;
    QPushButton* cancel_;
    QPushButton* compare_;
};

}  // namespace orlinde
