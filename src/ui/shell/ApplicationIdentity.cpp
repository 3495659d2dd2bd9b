/*
 * Turns the version header's constants into Qt strings and hands them to QGuiApplication's static
 * setters; the about dialog later reads the version back from the application.
 */
#include "ApplicationIdentity.h"

#include <string_view>

#include <QGuiApplication>

#include "Icons.h"
#include "OrlindeVersion.h"

namespace orlinde {
namespace {

// The length goes along because a string_view need not end in a null.
QString latin1(std::string_view text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

QString applicationId() {
    return latin1(orlindeApplicationId);
}

void applyApplicationIdentity() {
    QGuiApplication::setApplicationName(QStringLiteral("Orlinde"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Orlinde"));
    QGuiApplication::setApplicationVersion(latin1(orlindeVersion));
    QGuiApplication::setDesktopFileName(applicationId());
    QGuiApplication::setWindowIcon(olApplicationIcon());
}

}  // namespace orlinde
