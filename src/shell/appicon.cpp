/*
 * Renders the installed SVG drawing at six square sizes, each onto a transparent image first so
 * uncovered pixels stay see-through, and gathers the pixmaps into one icon.
 */
#include "shell/appicon.h"

#include "shell/installedfiles.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace vindaro::shell {

QIcon ApplicationIcon()
{
    QSvgRenderer drawing{QByteArray(kIconSvg)};
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128}) {
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        drawing.render(&painter);
        painter.end();
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

}  // namespace vindaro::shell
