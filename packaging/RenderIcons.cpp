// Renders the program's SVG icon into the PNG sizes of the hicolor icon theme, at build time,
// so that the package needs no converter of its own:
//   orlinde_render_icons ICON.svg OUTPUT_DIR NAME SIZE...
// writes OUTPUT_DIR/<SIZE>x<SIZE>/apps/NAME.png for each SIZE.
#include <cstdio>

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QSvgRenderer>

namespace {

int fail(const QString& message) {
    std::fprintf(stderr, "orlinde_render_icons: %s\n", message.toLocal8Bit().constData());
    return 1;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc < 5) {
        return fail(QStringLiteral("usage: orlinde_render_icons ICON.svg OUTPUT_DIR NAME SIZE..."));
    }
    const QString source = QString::fromLocal8Bit(argv[1]);
    const QString outputDir = QString::fromLocal8Bit(argv[2]);
    const QString name = QString::fromLocal8Bit(argv[3]);
    QSvgRenderer renderer(source);
    if (!renderer.isValid()) {
        return fail(QStringLiteral("cannot read ") + source);
    }
    for (int index = 4; index < argc; ++index) {
        bool isNumber = false;
        const int size = QString::fromLocal8Bit(argv[index]).toInt(&isNumber);
        if (!isNumber || size <= 0 || size > 4096) {
            return fail(QStringLiteral("not an icon size: ") + QString::fromLocal8Bit(argv[index]));
        }
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            renderer.render(&painter, QRectF(0, 0, size, size));
        }
        const QString folder = outputDir + QStringLiteral("/%1x%1/apps").arg(size);
        if (!QDir().mkpath(folder)) {
            return fail(QStringLiteral("cannot create ") + folder);
        }
        const QString target = folder + QLatin1Char('/') + name + QStringLiteral(".png");
        if (!image.save(target, "PNG")) {
            return fail(QStringLiteral("cannot write ") + target);
        }
    }
    return 0;
}
