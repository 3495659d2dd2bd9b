/*
 * Lets a later start pass its command line over the D-Bus session bus to the program already
 * running. claimOrHandOver either takes the service name, which is then held until destruction, or
 * calls Open on the name's owner with the arguments and folder as bytes. In the owner, Open hands
 * them to the handler; openInWindow can then interpret them against the sender's folder, apply
 * them to the model and raise the window.
 */
#include "SingleInstance.h"

#include <system_error>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QVariant>

#include "ApplicationIdentity.h"
#include "ContentView.h"
#include "MainWindow.h"
#include "StartupArguments.h"

namespace orlinde {

QString SingleInstance::serviceName() {
    return applicationId();
}

QString SingleInstance::objectPath() {
    return QStringLiteral("/io/github/orlinde/Orlinde");
}

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {
    // Done here so that the list type is known before the slot is exported or a call carrying such
    // a list is built.
    qDBusRegisterMetaType<QByteArrayList>();
}

SingleInstance::~SingleInstance() {
    // Only the owner has anything to withdraw. The name goes before the object, the reverse of
    // claiming, so the name is never visible without its object.
    if (registered_) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.unregisterService(serviceName());
        bus.unregisterObject(objectPath());
    }
}

SingleInstance::Role SingleInstance::claimOrHandOver(const std::vector<QByteArray>& arguments,
                                                     const std::filesystem::path& workingDirectory,
                                                     std::chrono::milliseconds timeout) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return Role::alone;
    }
    // The object goes up before the name, so that whoever sees the name finds it.
    if (!bus.registerObject(objectPath(), this, QDBusConnection::ExportAllSlots)) {
        return Role::alone;
    }
    if (bus.registerService(serviceName())) {
        registered_ = true;
        return Role::first;
    }
    bus.unregisterObject(objectPath());

    QDBusMessage call = QDBusMessage::createMethodCall(
        serviceName(), objectPath(), QStringLiteral("io.github.orlinde.Orlinde.CommandLine"),
        QStringLiteral("Open"));
    const QByteArrayList list(arguments.begin(), arguments.end());
    // Sent as byte arrays, since D-Bus strings must be valid UTF-8 and file names need not be.
    call << QVariant::fromValue(list) << QByteArray::fromStdString(workingDirectory.native());
    // An error reply, including the one Qt delivers on a timeout, leads to a window of one's own.
    const QDBusMessage reply = bus.call(call, QDBus::Block, static_cast<int>(timeout.count()));
    return reply.type() == QDBusMessage::ReplyMessage ? Role::handedOver : Role::alone;
}

void SingleInstance::Open(const QByteArrayList& arguments, const QByteArray& workingDirectory) {
    if (handler_) {
        handler_(std::vector<QByteArray>(arguments.begin(), arguments.end()),
                 std::filesystem::path(workingDirectory.toStdString()));
    }
}

void openInWindow(MainWindow& window, const std::vector<QByteArray>& arguments,
                  const std::filesystem::path& workingDirectory) {
    const StartupCommand command = interpretStartupArguments(arguments, workingDirectory);
    // The later start answered help, version and usage errors itself.
    if (command.action == StartupCommand::Action::open) {
        openStartupRequest(window.content()->model(), command.request);
    }
    // Clears the minimized bit alone, so a window that was maximized before it was minimized comes
    // back maximized.
    window.setWindowState((window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window.show();
    window.raise();
    window.activateWindow();
}

std::filesystem::path currentFolder() {
    // The error_code overload reports a deleted or unreadable folder without throwing.
    std::error_code error;
    std::filesystem::path folder = std::filesystem::current_path(error);
    return error ? std::filesystem::path() : folder;
}

}  // namespace orlinde
