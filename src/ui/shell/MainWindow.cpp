/*
 * Builds the main window around one ContentView and fills its menus with the actions of that
 * view's WindowCommands, so menus and shortcuts share the same enabled state. Quit goes through
 * close(), and closeEvent stops the model's background work before the window closes. The platform
 * panels must outlive the content view that uses them, which fixes both the order of construction
 * and the explicit delete in the destructor. The about dialog is separate: it takes its addresses
 * as a parameter and turns them into links when they parse.
 */
#include "MainWindow.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QUrl>
#include <QVBoxLayout>

#include "ContentView.h"
#include "Icons.h"
#include "Kit.h"
#include "OrlindeVersion.h"
#include "WindowCommands.h"

namespace orlinde {
namespace {

// UTF-8 rather than Latin-1, so that a rights holder's name with accented letters comes through
// intact.
QString text(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

const QString supportLabel = QStringLiteral("Help and support");

}  // namespace

AboutAddresses AboutAddresses::fromBuild() {
    return {text(orlindeSupportAddress), text(orlindeContactAddress), text(orlindeRightsHolder)};
}

AboutDialog::AboutDialog(QWidget* parent, const AboutAddresses& addresses) : QDialog(parent) {
    const QString& supportAddress = addresses.support;
    const QString& contactAddress = addresses.contact;
    const QString& rightsHolder = addresses.rightsHolder;
    setObjectName(QStringLiteral("aboutDialog"));
    setWindowTitle(QStringLiteral("About Orlinde"));
    setFixedWidth(420);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(10);
    column->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QLabel* name = olLabel(QStringLiteral("Orlinde"), TextStyle::title2);
    name->setFont(textFont(TextStyle::title2, QFont::Bold));
    column->addWidget(name);
    if (const QString version = QCoreApplication::applicationVersion(); !version.isEmpty()) {
        QLabel* versionLabel = olLabel(QStringLiteral("Version ") + version, TextStyle::caption,
                                       OLForegroundLevel::secondary);
        versionLabel->setObjectName(QStringLiteral("version"));
        versionLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(versionLabel);
    }
    column->addWidget(olLabel(QStringLiteral("Local checksum and file-integrity utility."),
                              TextStyle::body, OLForegroundLevel::secondary));
    column->addWidget(olLabel(QStringLiteral("No telemetry. No network access required."),
                              TextStyle::caption, OLForegroundLevel::secondary));
    // Even in strict mode a bare host such as "example.org" parses, as a relative address without
    // a scheme; the scheme test keeps it from becoming a dead link.
    const QUrl support(supportAddress, QUrl::StrictMode);
    if (support.isValid() && !support.scheme().isEmpty()) {
        // The address is percent-encoded first and HTML-escaped second, so a "&" in a query cannot
        // break the markup. Both values go to one arg() call, which replaces in a single pass; in
        // chained calls a "%20" inside the address would be taken for a place marker.
        QLabel* link = olLabel(QStringLiteral("<a href=\"%1\">%2</a>")
                                   .arg(support.toString(QUrl::FullyEncoded).toHtmlEscaped(),
                                        supportLabel.toHtmlEscaped()),
                               TextStyle::caption);
        link->setObjectName(QStringLiteral("supportLink"));
        link->setTextFormat(Qt::RichText);
        link->setOpenExternalLinks(true);
        column->addWidget(link);
    }
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: rgba(255,255,255,31);"));
    column->addWidget(divider);
    // Used when no mail link can be made: the rights holder alone without a contact, otherwise the
    // holder and the address as typed.
    const QString contactText = contactAddress.isEmpty()
                                    ? rightsHolder
                                    : rightsHolder + QStringLiteral(" · ") + contactAddress;
    const QUrl mail(QStringLiteral("mailto:") + contactAddress, QUrl::StrictMode);
    QLabel* contact = nullptr;
    if (!contactAddress.isEmpty() && mail.isValid()) {
        contact = olLabel(QStringLiteral("%1 · <a href=\"%2\">%3</a>")
                              .arg(rightsHolder.toHtmlEscaped(),
                                   mail.toString(QUrl::FullyEncoded).toHtmlEscaped(),
                                   contactAddress.toHtmlEscaped()),
                          TextStyle::caption);
        contact->setTextFormat(Qt::RichText);
        contact->setOpenExternalLinks(true);
    } else {
        contact = olLabel(contactText, TextStyle::caption, OLForegroundLevel::secondary);
    }
    contact->setObjectName(QStringLiteral("contact"));
    column->addWidget(contact);
}

// panels_ is declared before content_ and so is ready when platform() is called here.
MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent), panels_(this), content_(new ContentView(panels_.platform(), this)) {
    setWindowTitle(QStringLiteral("Orlinde"));
    setWindowIcon(olApplicationIcon());
    setCentralWidget(content_);
    const WindowCommands* commands = content_->commands();
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->addAction(commands->open());
    file->addAction(commands->openSecond());
    file->addAction(commands->exportResults());
    file->addSeparator();
    file->addAction(commands->start());
    file->addAction(commands->cancel());
    file->addSeparator();
    // Closing the window instead of quitting the application directly lets closeEvent run.
    QAction* quit = file->addAction(QStringLiteral("Quit"), this, &QWidget::close);
    // Desktops that name no quit key get the usual one.
    QList<QKeySequence> quitKeys = QKeySequence::keyBindings(QKeySequence::Quit);
    if (quitKeys.isEmpty()) {
        quitKeys = {QKeySequence(Qt::CTRL | Qt::Key_Q)};
    }
    quit->setShortcuts(quitKeys);
    quit->setMenuRole(QAction::QuitRole);
    QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    edit->addAction(commands->copy());
    QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
    for (QAction* mode : commands->modes()) {
        view->addAction(mode);
    }
    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    QAction* about = help->addAction(QStringLiteral("About Orlinde"), this, &MainWindow::showAbout);
    about->setMenuRole(QAction::AboutRole);
}

// Left to QWidget's destructor, the child would be deleted only after the member panels_ was
// already gone.
MainWindow::~MainWindow() {
    // The model goes before the panels it was given.
    delete content_;
}

void MainWindow::configureOnce() {
    if (configured_) {
        return;
    }
    // Later calls must not undo a size or position the user has chosen since.
    configured_ = true;
    // The size hint serves because the menu bar may not be laid out yet. Its height is added so
    // that the content keeps its 680: a hint of 22 gives a window 702 high.
    const int menuHeight = menuBar()->sizeHint().height();
    resize(1000, 680 + menuHeight);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // move() places the frame's corner, not the content's, so the rectangle with the frame is
        // centred. On an available area of 1920 × 1040 at the origin, a frame of 1000 × 702 lands
        // at (460, 169).
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

void MainWindow::showAbout() {
    // open() returns at once, so the dialog must live on the heap; it deletes itself on closing,
    // and each call makes a new one.
    auto* dialog = new AboutDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // The content view's destructor calls shutdown() again, which then does nothing.
    content_->shutdown();
    QMainWindow::closeEvent(event);
}

}  // namespace orlinde
