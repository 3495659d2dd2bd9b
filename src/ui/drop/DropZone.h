#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include <QByteArray>

#include "Kit.h"

class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QMimeData;
class QPushButton;

namespace orlinde {

// A location that arrived on a drop: its scheme, host and path bytes as decoded.
struct DroppedLocation {
    bool isFile = false;            // a local file:// location
    bool hasDirectoryPath = false;  // the path ends in "/"
    std::filesystem::path path;     // the percent-decoded path bytes
};

// Reads one URI of a drop. Percent escapes are decoded to the exact bytes they stand for, so a
// name that is not UTF-8 survives. Only file:// URIs with an empty host or "localhost" count as
// local files.
DroppedLocation parseDroppedURI(QByteArrayView uri);

// The local file locations, in their order: files and folders alike, as the text of a location
// cannot tell them apart (a folder's may or may not end in "/"); whoever takes them looks. A
// trailing "/" is taken off, except from the root folder itself.
std::vector<std::filesystem::path> filteredFilePaths(const std::vector<DroppedLocation>& locations);

// Every location a drop carries: the lines of text/uri-list, or else the URIs in plain text.
std::vector<DroppedLocation> droppedLocations(const QMimeData& data);

// The large drop target of the Files screen, with a button to choose files instead and, when
// given a title for it, a second one beside it (to choose a folder).
class DropZone : public OLGlassCard {
    Q_OBJECT

public:
    DropZone(const QString& title, const QString& subtitle, const QString& actionTitle,
             QWidget* parent = nullptr, const QString& secondaryActionTitle = {});

    // Called when the button is pressed.
    std::function<void()> onChoose;
    // Called when the second button is pressed.
    std::function<void()> onChooseSecondary;
    // Called once per accepted drop, with at least one location.
    std::function<void(const std::vector<std::filesystem::path>&)> onDropPaths;

    bool isTargeted() const { return isTargeted_; }
    // The slim form: one line of title and buttons, without the icon and the subtitle.
    void setSlim(bool slim);
    bool isSlim() const { return isSlim_; }
    QPushButton* actionButton() const { return button_; }
    QPushButton* secondaryActionButton() const { return secondaryButton_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void setTargeted(bool targeted);
    void arrange();
    QPushButton* button_;
    QWidget* column_ = nullptr;
    QBoxLayout* layout_ = nullptr;
    QHBoxLayout* buttons_ = nullptr;
    QWidget* tile_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* subtitle_ = nullptr;
    bool isSlim_ = false;
    QPushButton* secondaryButton_ = nullptr;
    bool isTargeted_ = false;
};

}  // namespace orlinde
