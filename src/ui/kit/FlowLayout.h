#pragma once

#include <vector>

#include <QLayout>

namespace orlinde {

// Items side by side at their preferred sizes, left to right, going on in a new line where the
// width runs out: a row of checkboxes that stays whole in a narrow window.
class OLFlowLayout : public QLayout {
public:
    OLFlowLayout(int horizontalSpacing, int verticalSpacing, QWidget* parent = nullptr);
    ~OLFlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    // Places the items in `rect` (only measures when `place` is false); returns the height used.
    int arrange(const QRect& rect, bool place) const;

    std::vector<QLayoutItem*> items_;
    int horizontalSpacing_;
    int verticalSpacing_;
};

}  // namespace orlinde
