#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace orlinde {

// The icons bundled with the program, drawn as SVG and named after what they show
// ("doc.on.doc", "xmark", ...). They are rendered by the program itself, in the colour asked
// for, so they show on a desktop without any icon theme.
QPixmap olIconPixmap(const QString& name, const QColor& color, int size,
                     qreal devicePixelRatio = 1);
QIcon olIcon(const QString& name, const QColor& color);
// Whether the named icon is bundled.
bool hasOlIcon(const QString& name);
// The program's own icon, in its colours, rendered by the program (no icon plugin needed).
QIcon olApplicationIcon();

}  // namespace orlinde
