#pragma once

#include <QtGlobal>

class QFont;
class QMargins;
class QSize;
class QWidget;

namespace app
{

struct WindowControls;
class UrlTableView;

// The window's sizes at its font: designed for a font of 9 points, they grow with a larger one.

// The frame and title bar that the desktop puts around WINDOW: as they stand once it is
// shown, guessed before.
QMargins windowFrame(const QWidget *window);

// How much larger FONT is than the font the window's sizes were designed for (9 points): 1 at
// that size or less, more for a larger font.
qreal fontScale(const QFont &font);
// The size of the window's client area at FONT, the menu bar not counted.
QSize designedClientSize(const QFont &font);
// Sizes the strips, the status panels and the start row's larger fonts for the window's FONT,
// so that the window's parts grow with it and none is clipped. The Ignore URLs row keeps its
// height when KEEPIGNOREURLSHEIGHT is set.
void fitControlsToFont(const WindowControls &controls, const QFont &font, bool keepIgnoreUrlsHeight = false);
// Gives the report's columns widths that fit their usual content: the numbers and words narrow,
// the addresses sharing the rest of VIEW's width, URL and Final URL the most, each at least as
// wide as the widest of the others.
void fitReportColumns(UrlTableView *view);
// The width that fitReportColumns() gives COLUMN when it is one of the narrow ones; for an
// address, the least width it gives one.
int fittedReportColumnWidth(const UrlTableView *view, int column);

} // namespace app
