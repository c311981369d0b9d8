/*
 * Writes a fetch report as CSV, or as JSON Lines through appendReportJsonLines, and writes a
 * URL-to-referrer list. Each writer hands writeRowsInChunks a callback that fills a chunk starting
 * from a given row. Fields are quoted when they hold control bytes, commas or quotes, and get an
 * apostrophe first when a spreadsheet could read them as a formula. Referrer lists are first
 * indexed from the link log, then written one line per pair.
 */
#include "crawl/reportcsv.h"

#include <algorithm>
#include <vector>

#include "crawl/fetchreport.h"
#include "crawl/reportjsonl.h"

namespace crawl
{

namespace
{

// appendRows hands an appender at most this many rows at once, so a chunk can pass ExportChunkSize
// by up to this many rows.
constexpr qsizetype RowsPerStep = 256; // between two looks at the chunk's size

// Control bytes include CR and LF; the UTF-8 bytes of non-ASCII characters are 0x80 or above and
// leave a field unquoted.
bool needsQuotes(QByteArrayView field)
{
    for (const char byte : field) {
        const auto unit = static_cast<unsigned char>(byte);
        if (unit < 0x20 || unit == 0x7F || byte == ',' || byte == '"')
            return true;
    }
    return false;
}

// Whether a spreadsheet could take FIELD for a formula: it begins with "=", "+", "-",
// "@", a tab or a CR.
bool looksLikeFormula(QByteArrayView field)
{
    if (field.isEmpty())
        return false;
    switch (field.front()) {
    case '=':
    case '+':
    case '-':
    case '@':
    case '\t':
    case '\r':
        return true;
    default:
        return false;
    }
}

// The apostrophe goes inside the quotes: =A,"B" becomes "'=A,""B""" with each inner quote doubled.
// A leading tab or CR always takes the quoted path.
void appendField(QByteArrayView field, QByteArray &bytes)
{
    const bool defused = looksLikeFormula(field);
    if (!needsQuotes(field)) {
        if (defused)
            bytes += '\'';
        bytes += field;
        return;
    }
    bytes += '"';
    if (defused)
        bytes += '\'';
    for (const char byte : field) {
        if (byte == '"')
            bytes += '"';
        bytes += byte;
    }
    bytes += '"';
}

void appendNumber(qint64 number, QByteArray &bytes)
{
    bytes += QByteArray::number(number);
}

} // namespace

// Twelve columns, in the order appendReportCsv writes each row's fields.
QByteArray reportCsvHeader()
{
    return QByteArrayLiteral(
        "\xEF\xBB\xBF"
        "URL,Status,Final URL,Content Type,Bytes,Depth,Referrer,Milliseconds,Certificate,Kind,Redirects,"
        "Referrers\r\n");
}

// Writes the rows with ids from up to but not including to. The url buffer is reused across rows
// and also fills Final URL when the row was not redirected.
void appendReportCsv(const FetchReport &report, qsizetype from, qsizetype to, QByteArray &bytes)
{
    const UrlList &full = report.fullList();
    QByteArray url;
    QByteArray text;
    for (qsizetype index = from; index < to; ++index) {
        const FetchReport::Row row = report.row(index);
        url.resize(0);
        report.appendUrlUtf8(index, url);
        appendField(url, bytes);
        bytes += ',';
        appendField(row.statusText().toUtf8(), bytes);
        bytes += ',';
        appendField(row.redirected ? report.finalUrl(index).toUtf8() : url, bytes);
        bytes += ',';
        appendField(report.contentType(index).toUtf8(), bytes);
        bytes += ',';
        appendNumber(row.bodyBytes, bytes);
        bytes += ',';
        appendNumber(row.depth, bytes);
        bytes += ',';
        // A negative referrer leaves the field empty.
        if (row.referrer >= 0) {
            text.resize(0);
            full.appendUtf8(row.referrer, text);
            appendField(text, bytes);
        }
        bytes += ',';
        appendNumber(row.milliseconds, bytes);
        bytes += ',';
        // The certificate and kind words are written without quoting or a prefix.
        bytes += certificateWord(row.certificate).toLatin1();
        bytes += ',';
        bytes += kindWord(row.kind).toLatin1();
        bytes += ',';
        appendNumber(row.redirects, bytes);
        bytes += ',';
        appendNumber(report.referrerCount(index), bytes);
        bytes += "\r\n";
    }
}

bool writeReportFile(const QString &path,
                     const FetchReport &report,
                     bool jsonLines,
                     const ExportProgress &progress)
{
    const auto append = jsonLines ? &appendReportJsonLines : &appendReportCsv;
    const qsizetype pages = report.size();
    const qsizetype rows = pages + report.checkCount();
    // Appends from the first row not yet written until the chunk reaches ExportChunkSize or the
    // rows run out, then returns the next row to write.
    const auto appendRows = [&report, append, pages, rows](qsizetype row, QByteArray &chunk) {
        while (row < rows && chunk.size() < ExportChunkSize) {
            // The page rows, then the check rows.
            const qsizetype end = std::min(row < pages ? pages : rows, row + RowsPerStep);
            const qsizetype id = row < pages ? row : FetchReport::checkRow(row - pages);
            append(report, id, id + (end - row), chunk);
            row = end;
        }
        return row;
    };
    // JSON Lines output gets no header.
    return writeRowsInChunks(path, rows, jsonLines ? QByteArray() : reportCsvHeader(), appendRows, progress);
}

bool writeReferrersFile(const QString &path,
                        const FetchReport &report,
                        bool allRows,
                        const ExportProgress &progress)
{
    // The rows written, by slot: the page rows' entries, then the checks'.
    const qsizetype pages = report.size();
    const qsizetype rowSlots = pages + report.checkCount();
    const auto idOf = [pages](qsizetype slot) {
        return slot < pages ? slot : FetchReport::checkRow(slot - pages);
    };
    // The low bit of a target marks a check row and the rest is its index: target 7 is check 3 at
    // slot pages+3, and target 6 is slot 3.
    const auto slotOf = [pages](LinkLog::Target target) {
        return target & 1 ? pages + qsizetype(target >> 1) : qsizetype(target >> 1);
    };
    // Each written row's referrers in one array, in list order, by one pass over the
    // pages' links: a slot's referrers begin at its offset.
    std::vector<bool> wanted(size_t(rowSlots), allRows);
    if (!allRows) {
        for (qsizetype slot = 0; slot < rowSlots; ++slot)
            wanted[size_t(slot)] = report.isBroken(idOf(slot));
    }
    // Counts are stored one place ahead and then summed: counts 2, 0, 3 give offsets 0, 2, 2, 5,
    // so slot 1 owns the empty range from offsets[1] to offsets[2].
    std::vector<quint64> offsets(size_t(rowSlots) + 1, 0);
    const LinkLog &links = report.links();
    const qsizetype visited = links.pages();
    for (qsizetype page = 0; page < visited; ++page) {
        for (const LinkLog::Target target : links.targetsOf(page)) {
            const qsizetype slot = slotOf(target);
            // Both passes skip the same targets, so the fills match the counts.
            if (slot < rowSlots && wanted[size_t(slot)])
                ++offsets[size_t(slot) + 1];
        }
    }
    for (qsizetype slot = 0; slot < rowSlots; ++slot)
        offsets[size_t(slot) + 1] += offsets[size_t(slot)];
    std::vector<quint32> referrers(size_t(offsets.back()));
    // filled is each slot's write cursor; visiting pages in index order leaves each slot's
    // referrers in ascending order.
    std::vector<quint64> filled(offsets.begin(), offsets.end() - 1);
    for (qsizetype page = 0; page < visited; ++page) {
        for (const LinkLog::Target target : links.targetsOf(page)) {
            const qsizetype slot = slotOf(target);
            if (slot < rowSlots && wanted[size_t(slot)])
                referrers[size_t(filled[size_t(slot)]++)] = quint32(page);
        }
    }

    const UrlList &full = report.fullList();
    // Slots with no referrers, unwanted ones included, write nothing. The chunk size is checked
    // only between slots, so all of one slot's lines go into the same chunk.
    const auto appendRows = [&](qsizetype slot, QByteArray &chunk) {
        QByteArray url;
        QByteArray referrer;
        for (; slot < rowSlots && chunk.size() < ExportChunkSize; ++slot) {
            if (offsets[size_t(slot)] == offsets[size_t(slot) + 1])
                continue;
            url.resize(0);
            report.appendUrlUtf8(idOf(slot), url);
            for (quint64 at = offsets[size_t(slot)]; at < offsets[size_t(slot) + 1]; ++at) {
                appendField(url, chunk);
                chunk += ',';
                referrer.resize(0);
                full.appendUtf8(referrers[size_t(at)], referrer);
                appendField(referrer, chunk);
                chunk += "\r\n";
            }
        }
        return slot;
    };
    return writeRowsInChunks(
        path, rowSlots, QByteArrayLiteral("\xEF\xBB\xBFURL,Referrer\r\n"), appendRows, progress);
}

} // namespace crawl
