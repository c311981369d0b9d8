/*
 * Loads the program's SVG artwork from the Qt resources, either as an icon or rendered into a
 * pixmap sized for a given screen scale.
 */
#include "resources/artwork.h"

#include <QPainter>
#include <QSvgRenderer>

namespace resources
{
namespace
{

QString resourcePath(const QString &name)
{
    return QStringLiteral(":/%1.svg").arg(name);
}

} // namespace

QIcon icon(const QString &name)
{
    return QIcon(resourcePath(name));
}

QPixmap pixmap(const QString &name, QSize size, qreal devicePixelRatio)
{
    // Size times ratio gives physical pixels: 16x16 at 2.0 gives 32x32. The ratio is set after
    // painting, so the painting covers every pixel.
    QPixmap result(size * devicePixelRatio);
    // A new pixmap's pixels are undefined, so it is cleared to transparent before the SVG is
    // drawn.
    result.fill(Qt::transparent);
    QSvgRenderer renderer(resourcePath(name));
    QPainter painter(&result);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(result.size())));
    painter.end();
    result.setDevicePixelRatio(devicePixelRatio);
    return result;
}

} // namespace resources
