/*
 * Sends a desktop notification as one Notify method call on the session bus. notify() looks up the
 * bus for each call and keeps no state, so calls are independent of one another.
 */
#include "platform/DesktopNotifications.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

#include "ApplicationIdentity.h"

namespace orlinde {

QString DesktopNotifications::serviceName() {
    return QStringLiteral("org.freedesktop.Notifications");
}

QString DesktopNotifications::objectPath() {
    return QStringLiteral("/org/freedesktop/Notifications");
}

QString DesktopNotifications::interfaceName() {
    return QStringLiteral("org.freedesktop.Notifications");
}

void DesktopNotifications::notify(const QString& summary, const QString& body) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(serviceName(), objectPath(), interfaceName(),
                                                       QStringLiteral("Notify"));
    // The desktop entry lets the notification service show the program's name and icon and
    // group its notifications.
    const QVariantMap hints{{QStringLiteral("desktop-entry"), applicationId()}};
    // The argument types must match the signature of Notify: the replaced id is unsigned, hence 0u
    // for a new notification, and -1 leaves the expiry time to the service.
    call << QStringLiteral("Orlinde") << 0u << applicationId() << summary << body << QStringList()
         << hints << -1;
    bus.send(call);
}

}  // namespace orlinde
