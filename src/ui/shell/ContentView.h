#pragma once

#include <memory>
#include <optional>

#include <QSize>
#include <QWidget>

#include "AppMode.h"
#include "ErrorAlertBox.h"
#include "PlatformPanels.h"

class QListWidget;
class QSplitter;
class QVBoxLayout;

namespace orlinde {

class AppViewModel;
class WindowCommands;

// The root of the main window: it creates and owns the one application model, shows the
// sidebar of the modes bound to the model's mode and the screen of that mode beside it, raises
// the error alert, and shuts the model down when it goes away.
class ContentView : public QWidget {
    Q_OBJECT

public:
    explicit ContentView(PlatformPanels platform, QWidget* parent = nullptr);
    ~ContentView() override;

    AppViewModel& model() const { return *model_; }
    QListWidget* sidebar() const { return sidebar_; }
    // The screen shown in the detail area.
    QWidget* screen() const { return screen_; }
    ErrorAlertBox* errorAlert() const { return alert_; }
    // The menu commands and shortcuts of the window.
    WindowCommands* commands() const { return commands_; }

    // Stops all background work of the model; runs once, however often it is called.
    void shutdown();

    static QString iconName(AppMode mode);

    // The least room of the detail area: every screen fits in it whole, full or empty.
    static constexpr QSize detailMinimumSize{720, 570};

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void followMode();
    // Puts the focus on the first input of the shown screen.
    void focusScreen();

    std::unique_ptr<AppViewModel> model_;
    QSplitter* splitter_ = nullptr;
    QListWidget* sidebar_ = nullptr;
    QWidget* detail_ = nullptr;
    QVBoxLayout* detailLayout_ = nullptr;
    QWidget* screen_ = nullptr;
    AppMode screenMode_ = AppMode::files;
    ErrorAlertBox* alert_ = nullptr;
    WindowCommands* commands_ = nullptr;
    bool isShutDown_ = false;
};

}  // namespace orlinde
