/*
 * Broadcasts the progress of the program's launcher entry as a D-Bus signal. show() and hide()
 * both go through update(), which sends the full state each time and remembers nothing between
 * calls.
 */
#include "platform/LauncherProgress.h"

#include <algorithm>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>

#include "ApplicationIdentity.h"

namespace orlinde {

QString LauncherProgress::interfaceName() {
    return QStringLiteral("com.canonical.Unity.LauncherEntry");
}

QString LauncherProgress::objectPath() {
    return QStringLiteral("/io/github/orlinde/Orlinde/LauncherEntry");
}

QString LauncherProgress::applicationURI() {
    return QStringLiteral("application://") + applicationId() + QStringLiteral(".desktop");
}

// A fraction outside the range is clamped before it is sent: 1.2 goes out as 1.0, -0.1 as 0.0.
void LauncherProgress::show(double fraction) {
    update(std::clamp(fraction, 0.0, 1.0), true);
}

void LauncherProgress::hide() {
    update(0, false);
}

void LauncherProgress::update(double fraction, bool visible) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return;
    }
    QDBusMessage signal =
        QDBusMessage::createSignal(objectPath(), interfaceName(), QStringLiteral("Update"));
    // Both keys go into each signal, so hiding also sets the progress back to 0.
    const QVariantMap properties{{QStringLiteral("progress"), fraction},
                                 {QStringLiteral("progress-visible"), visible}};
    signal << applicationURI() << properties;
    bus.send(signal);
}

}  // namespace orlinde
