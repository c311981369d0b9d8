#pragma once

#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>

namespace resources
{

// The picture NAME of the program's artwork (":/NAME.svg", e.g. "logo" or "icons/exit")
// as an icon that renders sharp at every size and scale.
QIcon icon(const QString &name);

// The picture NAME rendered at SIZE device-independent pixels for a screen of
// DEVICEPIXELRATIO, with that ratio set on the result.
QPixmap pixmap(const QString &name, QSize size, qreal devicePixelRatio);

} // namespace resources
