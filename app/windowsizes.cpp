#include "app/windowsizes.h"

#include <algorithm>

#include <QFontMetricsF>
#include <QHeaderView>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QWidget>

#include "app/fetchreportmodel.h"
#include "app/rowsplitter.h"
#include "app/statuspanel.h"
#include "app/urltableview.h"
#include "app/windowcontrols.h"

using namespace Qt::StringLiterals;

namespace app
{
namespace
{

// The sizes of the window at the font it was designed for, DesignPointSize points; they grow
// with a larger font.
constexpr qreal DesignPointSize = 9;
constexpr int StartRowHeight = 33;
constexpr int OptionRowHeight = 30;
constexpr int IgnoreUrlsRowHeight = 40;
constexpr int SplitterHeight = 5;
constexpr int ButtonRowHeight = 41;
constexpr int StatusPanelWidth = 200;
constexpr int TransfersPanelWidth = 100;
constexpr int BrokenPanelWidth = 120;
constexpr int ExportPanelWidth = 130;
// The start row's larger fonts, in points at the design font.
constexpr qreal StartUrlPointSize = 12;
constexpr qreal StartButtonPointSize = 10;

// FONT at POINTSIZE points of the design font, grown as the window's font is.
QFont scaledFont(const QFont &font, qreal pointSize)
{
    QFont scaled = font;
    if (font.pointSizeF() > 0)
        scaled.setPointSizeF(font.pointSizeF() * pointSize / DesignPointSize);
    else
        scaled.setPixelSize(qRound(font.pixelSize() * pointSize / DesignPointSize));
    return scaled;
}

} // namespace

QMargins windowFrame(const QWidget *window)
{
    const QRect outer = window->frameGeometry();
    const QRect inner = window->geometry();
    const QMargins frame(inner.left() - outer.left(),
                         inner.top() - outer.top(),
                         outer.right() - inner.right(),
                         outer.bottom() - inner.bottom());
    if (!frame.isNull())
        return frame;
    const int border = window->style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, window);
    return {border, 2 * window->fontMetrics().height() + border, border, border};
}

qreal fontScale(const QFont &font)
{
    QFont design = font;
    design.setPointSizeF(DesignPointSize);
    return std::max(1.0, QFontMetricsF(font).height() / QFontMetricsF(design).height());
}

QSize designedClientSize(const QFont &font)
{
    constexpr QSize ClientSize(726, 494);
    return ClientSize * fontScale(font);
}

void fitControlsToFont(const WindowControls &c, const QFont &font, bool keepIgnoreUrlsHeight)
{
    const qreal scale = fontScale(font);
    const auto scaled = [scale](int pixels) { return qRound(pixels * scale); };
    QFont startFont = scaledFont(font, StartUrlPointSize);
    c.startUrlEdit->setFont(startFont);
    QFont buttonFont = scaledFont(font, StartButtonPointSize);
    buttonFont.setBold(true);
    c.startStopButton->setFont(buttonFont);
    for (QLineEdit *timeout : {c.connectionTimeoutEdit, c.responseTimeoutEdit})
        timeout->setFixedWidth(QFontMetrics(font).horizontalAdvance(u"0000000"_s) + 12);

    // Each strip as high as designed, or as its controls need, whichever is more.
    const std::pair<QWidget *, int> strips[] = {
        {c.startRow, StartRowHeight},
        {c.scopeRow, OptionRowHeight},
        {c.timeoutsRow, OptionRowHeight},
        {c.limitsRow, OptionRowHeight},
        {c.checksRow, OptionRowHeight},
        {c.contentFilterRow, OptionRowHeight},
        {c.urlFilterRow, OptionRowHeight},
        {c.ignoreExtensionsRow, OptionRowHeight},
        {c.buttonRow, ButtonRowHeight},
    };
    for (const auto &[strip, height] : strips) {
        strip->layout()->invalidate();
        strip->setFixedHeight(std::max(scaled(height), strip->layout()->minimumSize().height()));
    }
    // The Ignore URLs row is as high as the user dragged it.
    if (!keepIgnoreUrlsHeight)
        c.ignoreUrlsRow->setFixedHeight(scaled(IgnoreUrlsRowHeight));
    c.ignoreUrlsSplitter->setFixedHeight(scaled(SplitterHeight));

    const std::pair<StatusPanel *, int> panels[] = {
        {c.totalPanel, StatusPanelWidth},
        {c.transfersPanel, TransfersPanelWidth},
        {c.brokenPanel, BrokenPanelWidth},
        {c.exportPanel, ExportPanelWidth},
    };
    for (const auto &[panel, width] : panels)
        panel->setFixedWidth(scaled(width));
}

namespace
{

// A usual cell of each narrow column of the report: it is at least as wide as this, or as
// its header.
const std::pair<int, QString> NarrowReportCells[] = {
    {FetchReportModel::StatusColumn, u"bad response"_s},
    {FetchReportModel::ContentTypeColumn, u"text/html; charset=utf-8"_s},
    {FetchReportModel::BytesColumn, u"999999999"_s},
    {FetchReportModel::DepthColumn, u"99"_s},
    {FetchReportModel::MillisecondsColumn, u"999999"_s},
    {FetchReportModel::CertificateColumn, u"host mismatch"_s},
    {FetchReportModel::KindColumn, u"resource"_s},
    {FetchReportModel::RedirectsColumn, u"99"_s},
    {FetchReportModel::ReferrersColumn, u"99999"_s},
};

} // namespace

int fittedReportColumnWidth(const UrlTableView *view, int column)
{
    const QHeaderView *header = view->horizontalHeader();
    const QFontMetrics metrics = view->fontMetrics();
    const int margin = 2 * view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 8;
    // As wide as the header or a usual cell, whichever is wider.
    const auto fit = [&](int fitted, const QString &cell) {
        return std::max(header->sectionSizeHint(fitted), metrics.horizontalAdvance(cell) + margin);
    };
    int widestNarrow = 0;
    for (const auto &[narrow, cell] : NarrowReportCells) {
        const int width = fit(narrow, cell);
        if (narrow == column)
            return width;
        widestNarrow = std::max(widestNarrow, width);
    }
    // An address is at least a short one wide, and as wide as the widest of the others.
    return std::max(metrics.averageCharWidth() * 28 + margin, widestNarrow);
}

void fitReportColumns(UrlTableView *view)
{
    QHeaderView *header = view->horizontalHeader();
    int left = view->viewport()->width();
    for (const auto &narrow : NarrowReportCells) {
        const int width = fittedReportColumnWidth(view, narrow.first);
        header->resizeSection(narrow.first, width);
        left -= width;
    }
    // The URLs share the rest, URL and Final URL the most; at least a short address each.
    const int shortAddress = fittedReportColumnWidth(view, FetchReportModel::UrlColumn);
    header->resizeSection(FetchReportModel::UrlColumn, std::max(shortAddress, left * 35 / 100));
    header->resizeSection(FetchReportModel::FinalUrlColumn, std::max(shortAddress, left * 35 / 100));
    header->resizeSection(FetchReportModel::ReferrerColumn, std::max(shortAddress * 2 / 3, left * 30 / 100));
}

} // namespace app
