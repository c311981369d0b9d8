#include "about/rain.h"

#include <algorithm>

#include <QFontMetrics>
#include <QPen>
#include <QRegion>
#include <QTextLayout>

namespace about
{
namespace
{

constexpr int TailLength = 40; // rows between a drop's head and the cell it erases
constexpr int Brightnesses = 100;

QColor dropColor(int level)
{
    return QColor(level * 150 / 255, level, level * 100 / 255);
}

// One pen per brightness and part of a drop, made before the rain starts so that a tick
// creates none.
struct RainPens
{
    std::array<QPen, Brightnesses> head;
    std::array<QPen, Brightnesses> trail;
};

const RainPens &rainPens()
{
    static const RainPens pens = [] {
        RainPens made;
        for (int brightness = 0; brightness < Brightnesses; ++brightness) {
            made.head[brightness] = QPen(rainHeadColor(brightness));
            made.trail[brightness] = QPen(rainTrailColor(brightness));
        }
        return made;
    }();
    return pens;
}

} // namespace

QColor rainHeadColor(int brightness)
{
    return dropColor(brightness * 255 / 100);
}

QColor rainTrailColor(int brightness)
{
    return dropColor(brightness * 255 / 100 / 3);
}

Rain::Rain(QString glyphs)
    : m_glyphs(std::move(glyphs))
    , m_random(QRandomGenerator::system()->generate())
{
}

void Rain::start(QSize size, qreal devicePixelRatio, const QFont &font)
{
    m_tick = 0;
    m_gridSize = size;
    reset(size, devicePixelRatio, font);
}

void Rain::reset(QSize size, qreal devicePixelRatio, const QFont &font)
{
    m_size = size;
    prepareSurface(size, devicePixelRatio);
    m_painter.setClipping(false);
    m_painter.fillRect(QRect(QPoint(0, 0), size), Qt::black);
    shapeGlyphs(font);
    m_columns = m_gridSize.width() / CellWidth;
    m_rows = m_gridSize.height() / CellHeight;
    seedDrops();
}

void Rain::prepareSurface(QSize size, qreal devicePixelRatio)
{
    const QSize pixels = (QSizeF(size) * devicePixelRatio).toSize();
    if (m_painter.isActive() && m_surface.size() == pixels
        && m_surface.devicePixelRatio() == devicePixelRatio)
        return;
    if (m_painter.isActive())
        m_painter.end();
    m_surface = QImage(pixels, QImage::Format_RGB32);
    m_surface.setDevicePixelRatio(devicePixelRatio);
    m_painter.begin(&m_surface);
}

void Rain::shapeGlyphs(const QFont &font)
{
    // A 12-pixel font in the sense of a 12-pixel character cell: the largest size whose
    // ascent and descent together fit in a row.
    QFont rainFont = font;
    rainFont.setPixelSize(CellHeight);
    while (rainFont.pixelSize() > 1 && QFontMetrics(rainFont).height() > CellHeight)
        rainFont.setPixelSize(rainFont.pixelSize() - 1);

    // Each letter is shaped once here; a tick only draws the shaped glyphs.
    m_glyphRuns.clear();
    m_glyphWidths.clear();
    for (const QChar letter : m_glyphs) {
        QTextLayout layout(QString(letter), rainFont);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        line.setLineWidth(CellWidth * 4);
        line.setPosition(QPointF(0, 0));
        layout.endLayout();
        const QList<QGlyphRun> runs = layout.glyphRuns();
        m_glyphRuns.append(runs.isEmpty() ? QGlyphRun() : runs.first());
        m_glyphWidths.append(line.naturalTextWidth());
    }
}

void Rain::keepClear(const QList<QRect> &areas)
{
    if (!m_painter.isActive())
        return;
    // What an area covers stays black, so that the window shows black where a panel moves
    // away, and the rain fills it in again as its drops pass.
    m_painter.setClipping(false);
    QRegion margins(QRect(QPoint(0, 0), m_size));
    for (const QRect &area : areas) {
        m_painter.fillRect(area, Qt::black);
        margins -= area;
    }
    m_painter.setClipRegion(margins);
}

void Rain::seedDrops()
{
    m_dropCount = 0;
    for (int i = 0; i < 2 * m_columns; ++i)
        addDrop();
}

void Rain::addDrop()
{
    if (m_dropCount >= DropCapacity)
        return;
    RainDrop &drop = m_drops[m_dropCount];
    drop.column = m_columns > 0 ? m_dropCount % m_columns : 0;
    drop.row = randomBelow(m_rows);
    drop.speed = randomBelow(3) + 1;
    drop.brightness = randomBelow(Brightnesses);
    ++m_dropCount;
}

int Rain::randomBelow(int n)
{
    return n > 0 ? m_random.bounded(n) : 0;
}

void Rain::step()
{
    const RainPens &pens = rainPens();
    const int glyphCount = static_cast<int>(m_glyphRuns.size());

    // Draws GLYPH for DROP: erases the cell TailLength rows above the head (wrapping round
    // the grid), then draws the letter dim just above the head and bright at the head,
    // each on a black background as wide as the letter.
    const auto drawDropGlyph = [&](const RainDrop &drop, int glyph) {
        const int x = drop.column * CellWidth;
        int erased = drop.row - TailLength;
        while (erased < 0)
            erased += m_rows + 1;
        m_painter.fillRect(x, erased * CellHeight, CellWidth, CellHeight, Qt::black);

        const int shade = std::clamp(drop.brightness, 0, Brightnesses - 1);
        const QGlyphRun &run = m_glyphRuns[glyph];
        const QRectF background(0, 0, m_glyphWidths[glyph], CellHeight);
        if (drop.row > 0) {
            const QPointF trail(x, (drop.row - 1) * CellHeight);
            m_painter.fillRect(background.translated(trail), Qt::black);
            m_painter.setPen(pens.trail[shade]);
            m_painter.drawGlyphRun(trail, run);
        }
        const QPointF head(x, drop.row * CellHeight);
        m_painter.fillRect(background.translated(head), Qt::black);
        m_painter.setPen(pens.head[shade]);
        m_painter.drawGlyphRun(head, run);
    };

    for (int i = 0; i < m_dropCount; ++i) {
        RainDrop &drop = m_drops[i];
        if (glyphCount > 0)
            drawDropGlyph(drop, randomBelow(glyphCount));
        if (m_tick % drop.speed == 0) {
            ++drop.row;
            if (drop.row > m_rows + 1) {
                drop.row = 0;
                drop.speed = randomBelow(3) + 1;
                drop.brightness = randomBelow(Brightnesses);
            }
        }
    }
    ++m_tick;
}

} // namespace about
