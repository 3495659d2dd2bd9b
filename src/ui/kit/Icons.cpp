/*
 * Turns SVG sources from the bundled resources into pixmaps and icons in a requested colour.
 * iconSource reads a source once, olIconPixmap recolours, rasterises and caches it, and olIcon
 * gathers several such pixmaps into one QIcon. The two caches are plain static hashes that are not
 * emptied here, so calls belong on the GUI thread.
 */
#include "Icons.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

// The resources live in a static library: they are registered on first use.
static void initIconResources() {
    // The macro declares an external function, so it has to be expanded outside any namespace.
    Q_INIT_RESOURCE(icons);
}

namespace orlinde {
namespace {

// Every icon is drawn in a placeholder colour that is replaced by the one asked for.
constexpr const char* placeholderColor = "#000000";

QByteArray iconSource(const QString& name) {
    static const bool initialised = [] {
        initIconResources();
        return true;
    }();
    static_cast<void>(initialised);
    static QHash<QString, QByteArray> sources;
    const auto found = sources.constFind(name);
    if (found != sources.constEnd()) {
        return *found;
    }
    QFile file(QStringLiteral(":/icons/") + name + QStringLiteral(".svg"));
    QByteArray source;
    if (file.open(QIODevice::ReadOnly)) {
        source = file.readAll();
    }
    // A file that cannot be opened is remembered as an empty source, which hasOlIcon reports as
    // not bundled.
    sources.insert(name, source);
    return source;
}

}  // namespace

bool hasOlIcon(const QString& name) {
    return !iconSource(name).isEmpty();
}

QPixmap olIconPixmap(const QString& name, const QColor& color, int size, qreal devicePixelRatio) {
    static QHash<QString, QPixmap> cache;
    // Everything that changes the pixels is in the key, alpha included: white "xmark" at 16 and
    // ratio 2 gives "xmark|#ffffffff|16|2".
    const QString key = name + QLatin1Char('|') + color.name(QColor::HexArgb) + QLatin1Char('|') +
                        QString::number(size) + QLatin1Char('|') +
                        QString::number(devicePixelRatio);
    const auto found = cache.constFind(key);
    if (found != cache.constEnd()) {
        return *found;
    }
    QByteArray source = iconSource(name);
    // The SVG gets the opaque colour; alpha is applied below as painter opacity.
    source.replace(placeholderColor, color.name(QColor::HexRgb).toLatin1());
    const int pixels = qRound(size * devicePixelRatio);
    QPixmap pixmap(pixels, pixels);
    pixmap.fill(Qt::transparent);
    if (!source.isEmpty()) {
        QSvgRenderer renderer(source);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(color.alphaF());
        renderer.render(&painter, QRectF(0, 0, pixels, pixels));
    }
    // Set after painting, because the drawing above is measured in device pixels.
    pixmap.setDevicePixelRatio(devicePixelRatio);
    cache.insert(key, pixmap);
    return pixmap;
}

QIcon olIcon(const QString& name, const QColor& color) {
    QIcon icon;
    for (int size : {16, 24, 32}) {
        icon.addPixmap(olIconPixmap(name, color, size, 1));
        icon.addPixmap(olIconPixmap(name, color, size, 2));
    }
    // Disabled controls show their icon dimmed.
    QColor dimmed = color;
    dimmed.setAlphaF(color.alphaF() * 0.35F);
    for (int size : {16, 24, 32}) {
        icon.addPixmap(olIconPixmap(name, dimmed, size, 1), QIcon::Disabled);
    }
    return icon;
}

QIcon olApplicationIcon() {
    QSvgRenderer renderer(iconSource(QStringLiteral("application")));
    QIcon icon;
    // A missing or unreadable source ends here with a null icon.
    if (!renderer.isValid()) {
        return icon;
    }
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, size, size));
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace orlinde
