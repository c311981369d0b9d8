#pragma once

#include <array>

#include <QFont>
#include <QGlyphRun>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QRandomGenerator>
#include <QRect>
#include <QString>

class tst_About;

namespace about
{

// One falling column of the rain, on the rain's grid of cells.
struct RainDrop
{
    int column = 0;     // cell index across the grid
    int row = 0;        // cell index of the head
    int speed = 1;      // the head moves down one row every speed-th tick: 1, 2 or 3
    int brightness = 0; // 0 to 99
};

// The colours of a drop of BRIGHTNESS (0 to 99): its head, and the trail just above it.
QColor rainHeadColor(int brightness);
QColor rainTrailColor(int brightness);

// The rain of green letters behind the About box's panels. Drops fall down a grid of 8 x 12
// pixel cells; at every tick each draws a random letter of its glyphs bright at its head and
// dim just above, and erases the cell 40 rows above its head. The rain draws on a surface of
// its own that the box paints beneath its panels; areas kept clear stay black. GUI thread;
// the About box owns it and steps it from its timer.
// Tested by: tst_about
class Rain
{
public:
    static constexpr int DropCapacity = 5000;
    static constexpr int CellWidth = 8;
    static constexpr int CellHeight = 12;

    // GLYPHS are the letters that the drops draw.
    explicit Rain(QString glyphs);
    Rain(const Rain &) = delete;
    Rain &operator=(const Rain &) = delete;

    // Starts the rain on a window of SIZE: the grid takes that size for good, and the tick
    // count starts at 0.
    void start(QSize size, qreal devicePixelRatio, const QFont &font);
    // Starts again on a black surface of SIZE at DEVICEPIXELRATIO, with the grid of the start
    // and freshly seeded drops: after a resize or a move to a screen of another scale.
    void reset(QSize size, qreal devicePixelRatio, const QFont &font);
    // Blackens AREAS and keeps them clear from now on, as if the rain fell behind them.
    void keepClear(const QList<QRect> &areas);
    // One tick: every drop draws and moves on.
    void step();

    const QImage &surface() const { return m_surface; }
    int columns() const { return m_columns; }
    int rows() const { return m_rows; }
    int dropCount() const { return m_dropCount; }

private:
    friend class ::tst_About;

    void prepareSurface(QSize size, qreal devicePixelRatio);
    void shapeGlyphs(const QFont &font);
    void seedDrops();
    void addDrop();
    // A random integer in 0 to N - 1, and 0 when N is not positive.
    int randomBelow(int n);

    const QString m_glyphs;
    QRandomGenerator m_random;
    std::array<RainDrop, DropCapacity> m_drops;
    int m_dropCount = 0; // drops in use, 0 to DropCapacity
    int m_tick = 0;      // ticks since the rain started
    QSize m_gridSize;    // the window's size when the rain started
    int m_columns = 0;
    int m_rows = 0;

    QSize m_size; // the surface's size in device-independent pixels
    // The surface outlives paints; the painter stays open on it, so a tick creates none.
    QImage m_surface;
    QPainter m_painter;
    QList<QGlyphRun> m_glyphRuns; // one shaped glyph per letter of m_glyphs
    QList<qreal> m_glyphWidths;   // the advance of each, the width its black background covers
};

} // namespace about
