#pragma once

#include <QDialog>
#include <QMainWindow>

#include "platform/QtPlatformPanels.h"

namespace orlinde {

class ContentView;

// The information panel: what the program is, where to get support and who makes it.
// The addresses of the information panel; the program's own come from the build's settings.
struct AboutAddresses {
    QString support;  // a web address; no link when it is not a valid address
    QString contact;  // an e-mail address; plain text when it is not a valid address
    QString rightsHolder;

    static AboutAddresses fromBuild();
};

class AboutDialog : public QDialog {
    Q_OBJECT

public:
    explicit AboutDialog(QWidget* parent = nullptr,
                         const AboutAddresses& addresses = AboutAddresses::fromBuild());
};

// The one main window: the content view, and the menus: File, Edit and View with the
// content's commands, Quit, and Help with "About Orlinde".
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    ContentView* content() const { return content_; }
    // Sizes the content to 1000 × 680 and centres the window on its screen; runs once.
    void configureOnce();
    void showAbout();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QtPlatformPanels panels_;
    ContentView* content_;
    bool configured_ = false;
};

}  // namespace orlinde
