#pragma once

#include <QString>

namespace orlinde {

// Desktop notifications through org.freedesktop.Notifications on the session bus. A
// notification is sent without waiting for the answer: when no notification service listens,
// or there is no bus, nothing happens.
class DesktopNotifications {
public:
    static QString serviceName();
    static QString objectPath();
    static QString interfaceName();

    void notify(const QString& summary, const QString& body);
};

}  // namespace orlinde
