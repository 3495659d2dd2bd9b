#pragma once

#include <QVariant>
#include <QWidget>

namespace orlinde {

// A button that throws the user's work away (a "Clear"). The focus goes onto it only when the
// user moves it there: never by itself, after a control with the focus goes away.
inline void markDestructive(QWidget* button) {
    button->setProperty("olDestructive", true);
}

inline bool isDestructive(const QWidget* widget) {
    return widget->property("olDestructive").toBool();
}

}  // namespace orlinde
